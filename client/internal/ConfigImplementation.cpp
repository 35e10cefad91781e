#include "client/internal/ConfigImplementation.h"

namespace Vorn {

ConfigImplementation::ConfigImplementation(bool mirrorsService)
    : mirrorsService_(mirrorsService) {}

ConfigImplementation::~ConfigImplementation() = default;

bool ConfigImplementation::SetDoubleList(const std::string& key,
                                         const std::vector<double>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_[key] = values;
  return true;
}

std::vector<double> ConfigImplementation::GetDoubleList(
    const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = settings_.find(key);
  return found != settings_.end() ? found->second : std::vector<double>();
}

bool ConfigImplementation::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !mirrorsService_ || loaded_;
}

void ConfigImplementation::SetLoaded(bool loaded) {
  std::lock_guard<std::mutex> lock(mutex_);
  loaded_ = loaded;
}

}  // namespace Vorn
