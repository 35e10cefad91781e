// What a save replaces: the file a symbolic link points to, never the link,
// and always with the old file's permission bits.
#include <sys/stat.h>

#include "tests/values/registry/RegistryTestSupport.h"

namespace registry_test {
namespace {

// The second section lets the tests check that saving "configuration" rewrites only that section
// and keeps "other".
const char kTwoSections[] =
    "{\n  \"configuration\": {\n    \"tracking_mode\": \"old\"\n  },\n"
    "  \"other\": {\n    \"kept\": 1\n  }\n}";

// The mask 07777 drops the file-type bits and keeps the permission and special bits. On failure it
// returns an all-ones mode_t, which equals none of the modes the tests expect. stat follows links,
// so for a link this reports the target's bits.
mode_t PermissionBits(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// Restores the process's umask when the test ends.
class ScopedUmask {
 public:
  // umask returns the previous mask; it is kept so the destructor restores it even when an ASSERT
  // ends the test early.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(RegistryTest, ASaveKeepsThePermissionBitsOfTheFileItReplaces) {
  // A fixed mask makes the mode of the new file checked at the end predictable. 0666 and 0604 hold
  // bits that a 022 mask would clear, so they survive only if the save copies the old file's bits.
  const ScopedUmask umask(022);
  const TempFolder folder;
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0604}}) {
    // The mode is written in decimal, giving each case its own file; for example 0600 gives
    // "settings-384.json".
    const std::string path = folder / ("settings-" + std::to_string(mode) + ".json");
    WriteBytes(path, kTwoSections);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(registry().ResetDefaults());
    registry().SetSectionFile(path, "configuration");
    ASSERT_TRUE(registry().Set("tracking_mode", "new", true));
    ASSERT_TRUE(registry().SaveSection("configuration")) << std::oct << mode;
    EXPECT_EQ(PermissionBits(path), mode) << std::oct << mode;
    // Compact dumps compare the content without its formatting. "other" still being present shows
    // the old file was read and merged, not overwritten.
    EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(path)), true, false),
              R"({"configuration":{"tracking_mode":"new"},"other":{"kept":1}})");
  }

  // A new file takes the usual mode, less the umask.
  const std::string fresh = folder / "fresh.json";
  // No file exists at this path, so the save has to create one.
  registry().SetSectionFile(fresh, "configuration");
  ASSERT_TRUE(registry().SaveSection("configuration"));
  EXPECT_EQ(PermissionBits(fresh), mode_t{0644});
}

TEST_F(RegistryTest, ASaveThroughALinkReplacesTheFileItPointsTo) {
  struct Case {
    const char* name;
    // Makes folder/link/settings.json a link (or a chain) to the file
    // folder/real/settings.json; returns the text of the first link.
    std::function<std::string(const TempFolder&)> link;
    bool targetExists;
  };
  // Each case returns the text of the first link, so the check after the save can show the link
  // was left exactly as it was.
  const Case cases[] = {
      {"absolute link",
       [](const TempFolder& f) {
         fs::create_symlink(f / "real/settings.json", f / "link/settings.json");
         return f / "real/settings.json";
       },
       true},
      {"relative link",
       [](const TempFolder& f) {
         fs::create_symlink("../real/settings.json", f / "link/settings.json");
         return std::string("../real/settings.json");
       },
       true},
      {"chain of two links",
       [](const TempFolder& f) {
         // This link text is relative to real/, so middle.json points to real/settings.json and
         // the chain ends at the target.
         fs::create_symlink("settings.json", f / "real/middle.json");
         fs::create_symlink("../real/middle.json", f / "link/settings.json");
         return std::string("../real/middle.json");
       },
       true},
      {"link to a file not yet made",
       [](const TempFolder& f) {
         fs::create_symlink("../real/settings.json", f / "link/settings.json");
         return std::string("../real/settings.json");
       },
       false},
  };
  for (const Case& c : cases) {
    const TempFolder folder;
    fs::create_directory(folder / "link");
    fs::create_directory(folder / "real");
    const std::string target = folder / "real/settings.json";
    // When the target is not made, the save has to create it through a dangling link, and the
    // result then holds only the saved section.
    if (c.targetExists) {
      WriteBytes(target, kTwoSections);
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    const std::string linkPath = folder / "link/settings.json";
    const std::string linkText = c.link(folder);
    // A save that put its temporary file beside the link would fail here.
    fs::create_directory(linkPath + ".tmp");

    ASSERT_TRUE(registry().ResetDefaults());
    registry().SetSectionFile(linkPath, "configuration");
    ASSERT_TRUE(registry().Set("tracking_mode", "new", true));
    ASSERT_TRUE(registry().SaveSection("configuration")) << c.name;

    ASSERT_TRUE(fs::is_symlink(linkPath)) << c.name << ": the link was replaced";
    EXPECT_EQ(fs::read_symlink(linkPath).string(), linkText) << c.name;
    EXPECT_EQ(ValueToJson(ParseJson(ReadBytes(target)), true, false),
              c.targetExists ? R"({"configuration":{"tracking_mode":"new"},"other":{"kept":1}})"
                             : R"({"configuration":{"tracking_mode":"new"}})")
        << c.name;
    if (c.targetExists) {
      // Only a replaced file keeps its old bits; a file created through the dangling link takes
      // the mode of a new file.
      EXPECT_EQ(PermissionBits(target), mode_t{0600}) << c.name;
    }
    EXPECT_FALSE(Exists(target + ".tmp")) << c.name;
    // An empty folder at the link's temporary name shows the save put nothing beside the link.
    EXPECT_TRUE(fs::is_empty(folder / "link/settings.json.tmp")) << c.name;
  }
}

}  // namespace
}  // namespace registry_test
