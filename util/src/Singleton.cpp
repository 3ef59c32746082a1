#include "OstrelUtil/Singleton.h"

#include <map>
#include <mutex>
#include <typeindex>

namespace Ostrel::detail {

void* process_wide(const std::type_info& type, std::shared_ptr<void> (*make)())
{
    // Recursive, since making one singleton may ask for another.
    static std::recursive_mutex mutex;
    static std::map<std::type_index, std::shared_ptr<void>> objects;

    const std::lock_guard lock(mutex);
    std::shared_ptr<void>& object = objects[type];
    if (!object) {
        object = make();
    }
    return object.get();
}

} // namespace Ostrel::detail
