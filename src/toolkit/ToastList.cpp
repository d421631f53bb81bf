#include "toolkit/ToastList.h"

#include "platform/ui/View.h"
#include "toolkit/ToastKeys.h"

namespace zorvane {

ToastList::Toasts& ToastList::active(View& host) { return attachedList(host, ToastKeys::activeToasts); }

ToastList::Toasts& ToastList::queue(View& host) { return attachedList(host, ToastKeys::queue); }

ToastList::Toasts& ToastList::attachedList(View& host, const char* key) {
    // Held through a shared pointer so that the list can change in place while it stays attached.
    if (auto* list = host.attachedAs<std::shared_ptr<Toasts>>(key); list && *list) return **list;
    auto list = std::make_shared<Toasts>();
    host.setAttached(key, list);
    return *list;
}

} // namespace zorvane
