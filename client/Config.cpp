#include "client/Config.h"

#include <utility>

#include "client/ConfigInternal.h"
#include "client/internal/ConfigImplementation.h"

namespace Vorn {

Config::Config() : Interface(std::make_shared<ConfigImplementation>()) {}

Config::Config(std::shared_ptr<ConfigImplementation> implementation)
    : Interface(std::move(implementation)) {}

Config::~Config() = default;

ConfigImplementation* Config::Implementation() const {
  return static_cast<ConfigImplementation*>(GetImplementation());
}

bool Config::SetDoubleList(const std::string& key,
                           const std::vector<double>& values) {
  return Implementation()->SetDoubleList(key, values);
}

std::vector<double> Config::GetDoubleList(const std::string& key) const {
  return Implementation()->GetDoubleList(key);
}

bool Config::Save() { return Implementation()->Save(); }

ConfigInternal::ConfigInternal(const Config& config) : Config(config) {}

ConfigInternal::~ConfigInternal() = default;

}  // namespace Vorn
