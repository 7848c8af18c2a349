#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vorlane::shell {

// The framework's registry of managed state: one value per type, registered once and kept until the
// program ends; borrowed by type from any thread.
class ManagedState {
public:
    // Registers `value`; false when a value of that type is already registered (it is kept).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    // The registered value of type T, or null before it is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        const auto found = values_.find(std::type_index(typeid(T)));
        if (found == values_.end()) return nullptr;
        return std::any_cast<std::shared_ptr<T>>(found->second);
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace vorlane::shell
