#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace qv::framework {

// Application state handed to commands by type: at most one value of each type. It is
// filled while the application is built and only read afterwards, so lookups from any
// thread need no lock; a value that changes carries its own.
class StateStore {
 public:
  // Constructs a T in place. Returns false, and keeps the value already there, when a
  // value of that type is managed already.
  template <typename T, typename... Args>
  bool emplace(Args&&... args) {
    auto [position, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) return false;
    position->second = std::make_shared<T>(std::forward<Args>(args)...);
    return true;
  }

  // The managed T, or nullptr when none was added.
  template <typename T>
  T* get() const {
    auto position = values_.find(std::type_index(typeid(T)));
    return position == values_.end() ? nullptr : static_cast<T*>(position->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace qv::framework
