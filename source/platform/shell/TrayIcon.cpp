/*
 * Shows a tray icon by serving two objects on the user's D-Bus session, the status item and its
 * menu, and turns what the desktop calls on them into window messages for the owner. Add opens the
 * connection and starts a thread that then drives it; Add and SetMenu reach that thread by setting
 * a flag and writing to an eventfd. The tip, the menu and its revision are shared under lock_.
 * Delete stops and joins the thread before it releases the slots and the connection.
 */
#include "platform/shell/TrayIcon.h"

#include "platform/kernel/LastError.h"
#include "platform/service/BusPoll.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <systemd/sd-bus.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <tuple>

namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kMenuInterface[] = "com.canonical.dbusmenu";
// The watcher's interface has the same name as its bus name, so this constant serves as both in
// the registration call.
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
// The desktop's own icon stands for the program: the resource library holds no icons.
constexpr char kIconName[] = "applications-multimedia";

// The menu interface's label: "_" marks a mnemonic there, so a plain one is doubled.
std::string MenuLabel(const std::wstring& text)
{
    std::string label;
    for (char c : WideToUtf8(text)) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

// Flattens the tree depth first, so that an entry's id is its index in nodes. A bar with a popup
// holding two entries, followed by a plain entry, gives the popup 1, its entries 2 and 3, and the
// last one 4; the root's children are then 1 and 4, the popup's 2 and 3.
void AddNodes(const std::vector<MenuItemResource>& items, std::int32_t parent, std::vector<TrayMenuNode>& nodes)
{
    for (const MenuItemResource& item : items) {
        // The limit counts the root as well. Entries past it are dropped, and the outer levels of
        // the recursion stop at the same test.
        if (nodes.size() >= TrayIcon::kMaxMenuNodes)
            return;
        const auto id = static_cast<std::int32_t>(nodes.size());
        // Looked up by index each time, because push_back may move the nodes and leave a kept
        // reference dangling.
        nodes[parent].children.push_back(id);
        TrayMenuNode node;
        node.kind = item.kind;
        node.command = item.command;
        node.label = MenuLabel(item.text);
        node.enabled = !item.disabled;
        node.radioMark = item.radioMark;
        nodes.push_back(std::move(node));
        if (item.kind == MenuItemResource::Kind::Popup)
            AddNodes(item.items, id, nodes);
    }
}

// An empty list of names asks for all properties.
bool Wanted(const std::vector<std::string>& names, const char* name)
{
    if (names.empty())
        return true;
    for (const std::string& wanted : names) {
        if (wanted == name)
            return true;
    }
    return false;
}

int AppendString(sd_bus_message* reply, const std::vector<std::string>& names, const char* name, const char* value)
{
    if (!Wanted(names, name))
        return 0;
    return sd_bus_message_append(reply, "{sv}", name, "s", value);
}

// An entry's properties, as a{sv}, leaving out those that hold their default.
int AppendProperties(sd_bus_message* reply, const TrayMenuNode& node, bool root, const std::vector<std::string>& names)
{
    // Each step runs only while result is not negative, so the first sd-bus error is the one
    // returned.
    int result = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (result >= 0 && node.kind == MenuItemResource::Kind::Popup)
        result = AppendString(reply, names, "children-display", "submenu");
    if (result >= 0 && !root && node.kind == MenuItemResource::Kind::Separator)
        result = AppendString(reply, names, "type", "separator");
    if (result >= 0 && !root && node.kind != MenuItemResource::Kind::Separator)
        result = AppendString(reply, names, "label", node.label.c_str());
    // Entries count as enabled unless told otherwise, so the property is sent just for disabled
    // ones. The type "b" is read from the argument list as an int.
    if (result >= 0 && !node.enabled && Wanted(names, "enabled"))
        result = sd_bus_message_append(reply, "{sv}", "enabled", "b", 0);
    // A marked entry is sent as the chosen one of a radio group, with state 1; an entry without
    // the mark gets no toggle properties.
    if (result >= 0 && node.radioMark) {
        result = AppendString(reply, names, "toggle-type", "radio");
        if (result >= 0 && Wanted(names, "toggle-state"))
            result = sd_bus_message_append(reply, "{sv}", "toggle-state", "i", 1);
    }
    return result >= 0 ? sd_bus_message_close_container(reply) : result;
}

// The layout below an entry, (ia{sv}av), down to the depth (-1: all of it).
int AppendLayout(sd_bus_message* reply, const std::vector<TrayMenuNode>& nodes, std::int32_t id, int depth,
                 const std::vector<std::string>& names)
{
    // A struct container takes its contents without parentheses, whereas the variant around a
    // child below needs the full type with them.
    int result = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
    if (result >= 0)
        result = sd_bus_message_append(reply, "i", id);
    if (result >= 0)
        result = AppendProperties(reply, nodes[id], id == 0, names);
    if (result >= 0)
        result = sd_bus_message_open_container(reply, 'a', "v");
    // At depth 0 the array of children is still opened and closed, only empty, as the signature
    // requires it.
    if (depth != 0) {
        for (std::int32_t child : nodes[id].children) {
            if (result >= 0)
                result = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
            // A depth of -1 is passed on unchanged and so never runs out; a depth of 1 becomes 0
            // for the children, which are listed without their own.
            if (result >= 0)
                result = AppendLayout(reply, nodes, child, depth < 0 ? depth : depth - 1, names);
            if (result >= 0)
                result = sd_bus_message_close_container(reply);
        }
    }
    if (result >= 0)
        result = sd_bus_message_close_container(reply);
    return result >= 0 ? sd_bus_message_close_container(reply) : result;
}

// Answers the call with what `fill` appends.
int Reply(sd_bus_message* message, const std::function<int(sd_bus_message*)>& fill)
{
    // Stays null when the reply cannot be made, which the unref below accepts.
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(message, &reply);
    if (result >= 0)
        result = fill(reply);
    // With a null bus the reply goes out on the connection its message belongs to.
    if (result >= 0)
        result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
}

int ReadStrings(sd_bus_message* message, std::vector<std::string>& strings)
{
    // Both the list and its strings belong to the caller after the read, so each is freed once
    // copied. An empty array can leave the list null.
    char** list = nullptr;
    const int result = sd_bus_message_read_strv(message, &list);
    if (result < 0)
        return result;
    for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
        free(*entry);
    }
    free(list);
    return result;
}

} // namespace

// The bus's callbacks, on the icon's thread.
struct TrayIconBus {
    // The pointer is the one Add registers with the slots, so the icon must stay at its address
    // until Delete has released them.
    static TrayIcon& Of(void* icon) { return *static_cast<TrayIcon*>(icon); }

    static int Activate(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        // The icon's messages carry the event in lParam; wParam is 0 except for a menu command,
        // where it holds the command id.
        Of(icon).Post(0, WM_LBUTTONUP);
        return sd_bus_reply_method_return(message, "");
    }
    static int ContextMenu(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        Of(icon).Post(0, WM_RBUTTONUP);
        return sd_bus_reply_method_return(message, "");
    }
    static int Ignore(sd_bus_message* message, void*, sd_bus_error*) { return sd_bus_reply_method_return(message, ""); }

    static int StringProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                              void* icon, sd_bus_error*)
    {
        if (std::strcmp(property, "Title") == 0) {
            // Add may replace the tip from the owner's thread meanwhile. Appending copies the text
            // into the reply, so the lock can go on return.
            std::lock_guard<std::mutex> guard(Of(icon).lock_);
            return sd_bus_message_append(reply, "s", Of(icon).tip_.c_str());
        }
        if (std::strcmp(property, "Category") == 0)
            return sd_bus_message_append(reply, "s", "ApplicationStatus");
        if (std::strcmp(property, "Id") == 0)
            return sd_bus_message_append(reply, "s", "lumaro");
        if (std::strcmp(property, "Status") == 0)
            return sd_bus_message_append(reply, "s", "Active");
        if (std::strcmp(property, "IconName") == 0)
            return sd_bus_message_append(reply, "s", kIconName);
        // Reached for the overlay and attention icon names, which this icon leaves empty.
        return sd_bus_message_append(reply, "s", "");
    }
    static int MenuObject(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "o", kMenuPath);
    }
    static int NotOnlyAMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "b", 0);
    }
    static int ToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* icon, sd_bus_error*)
    {
        std::lock_guard<std::mutex> guard(Of(icon).lock_);
        // The fields are an icon name, an array of pictures, a title and a text; the 0 is the
        // length of the picture array, so no picture fields follow it.
        return sd_bus_message_append(reply, "(sa(iiay)ss)", "", 0, Of(icon).tip_.c_str(), "");
    }

    static int GetLayout(sd_bus_message* message, void* icon, sd_bus_error* error)
    {
        std::int32_t parent = 0;
        std::int32_t depth = -1;
        std::vector<std::string> names;
        int result = sd_bus_message_read(message, "ii", &parent, &depth);
        if (result >= 0)
            result = ReadStrings(message, names);
        // A negative return from a method handler makes sd-bus answer the caller with an error.
        if (result < 0)
            return result;
        TrayIcon& tray = Of(icon);
        // Held until the reply is built, so that the revision sent and the layout after it come
        // from the same SetMenu.
        std::lock_guard<std::mutex> guard(tray.lock_);
        // The id comes from the desktop and may date from an earlier, longer menu, so it is
        // checked before it serves as an index.
        if (parent < 0 || static_cast<std::size_t>(parent) >= tray.menu_.size())
            return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "No such menu entry");
        return Reply(message, [&](sd_bus_message* reply) {
            const int appended = sd_bus_message_append(reply, "u", tray.revision_);
            return appended >= 0 ? AppendLayout(reply, tray.menu_, parent, depth, names) : appended;
        });
    }
    static int GetGroupProperties(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        // Points into the message itself: it is not freed and is good only while the message
        // lives.
        const std::int32_t* ids = nullptr;
        std::size_t size = 0;
        std::vector<std::string> names;
        int result = sd_bus_message_read_array(message, 'i', reinterpret_cast<const void**>(&ids), &size);
        if (result >= 0)
            result = ReadStrings(message, names);
        if (result < 0)
            return result;
        TrayIcon& tray = Of(icon);
        std::lock_guard<std::mutex> guard(tray.lock_);
        return Reply(message, [&](sd_bus_message* reply) {
            int appended = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
            // The size is in bytes, so 12 bytes hold three ids.
            for (std::size_t index = 0; index < size / sizeof(std::int32_t) && appended >= 0; ++index) {
                const std::int32_t id = ids[index];
                // An id outside the menu is left out of the answer rather than failing the whole
                // call.
                if (id < 0 || static_cast<std::size_t>(id) >= tray.menu_.size())
                    continue;
                appended = sd_bus_message_open_container(reply, 'r', "ia{sv}");
                if (appended >= 0)
                    appended = sd_bus_message_append(reply, "i", id);
                if (appended >= 0)
                    appended = AppendProperties(reply, tray.menu_[id], id == 0, names);
                if (appended >= 0)
                    appended = sd_bus_message_close_container(reply);
            }
            return appended >= 0 ? sd_bus_message_close_container(reply) : appended;
        });
    }
    // A click on an entry of the current menu posts its command.
    static void OnEvent(TrayIcon& tray, std::int32_t id, const char* event)
    {
        // Other events, such as "hovered", need no action.
        if (std::strcmp(event, "clicked") != 0)
            return;
        int command = 0;
        {
            // The command is copied out in a block of its own, so the lock is free again before
            // the message is posted.
            std::lock_guard<std::mutex> guard(tray.lock_);
            // Id 0 is the root, which cannot be clicked, so unlike in GetLayout it is refused
            // here.
            if (id <= 0 || static_cast<std::size_t>(id) >= tray.menu_.size())
                return;
            const TrayMenuNode& node = tray.menu_[id];
            if (node.kind != MenuItemResource::Kind::Command || !node.enabled)
                return;
            command = node.command;
        }
        tray.Post(static_cast<WPARAM>(command), WM_COMMAND);
    }
    static int Event(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        std::int32_t id = 0;
        const char* event = nullptr;
        const int result = sd_bus_message_read(message, "is", &id, &event);
        if (result < 0)
            return result;
        OnEvent(Of(icon), id, event);
        return sd_bus_reply_method_return(message, "");
    }
    static int EventGroup(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        // Entering a container gives a positive number, and 0 when the array has no more elements.
        // An empty group therefore leaves the loop at its first struct with 0, which counts as
        // success below.
        int result = sd_bus_message_enter_container(message, 'a', "(isvu)");
        while (result > 0) {
            std::int32_t id = 0;
            const char* event = nullptr;
            result = sd_bus_message_enter_container(message, 'r', "isvu");
            if (result <= 0)
                break;
            result = sd_bus_message_read(message, "is", &id, &event);
            if (result >= 0) {
                OnEvent(Of(icon), id, event);
                // The event's data and time stamp are unused but must be passed over, because a
                // container cannot be left with unread contents.
                result = sd_bus_message_skip(message, "vu");
            }
            if (result >= 0)
                result = sd_bus_message_exit_container(message);
        }
        if (result < 0)
            return result;
        // The empty array is the list of ids not found; ids that OnEvent ignored are not reported
        // in it.
        return sd_bus_reply_method_return(message, "ai", 0);
    }
    // The menu is about to show: the owner may refresh it, which announces a new layout.
    static int AboutToShow(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        // Posted, not waited for: the answer says that no update is needed now, and a menu the
        // owner sets later is announced by its own signal.
        Of(icon).Post(0, WM_INITMENUPOPUP);
        return sd_bus_reply_method_return(message, "b", 0);
    }
    static int AboutToShowGroup(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        Of(icon).Post(0, WM_INITMENUPOPUP);
        // The two zeros are the lengths of two empty arrays: entries needing an update and ids not
        // found.
        return sd_bus_reply_method_return(message, "aiai", 0, 0);
    }
    static int MenuVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
    {
        return sd_bus_message_append(reply, "u", 3u);
    }
    static int MenuString(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                          sd_bus_error*)
    {
        // Serves two properties; whatever is not the text direction is the status, "normal".
        return sd_bus_message_append(reply, "s", std::strcmp(property, "TextDirection") == 0 ? "ltr" : "normal");
    }

    // A watcher that appears (again) is the desktop's notification area starting.
    static int NameOwnerChanged(sd_bus_message* message, void* icon, sd_bus_error*)
    {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // An empty new owner means that the watcher has gone, which needs no message. The owner
        // can answer the message by calling Add again, which registers the icon anew.
        if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) >= 0
            && std::strcmp(name, kWatcherName) == 0 && newOwner[0] != '\0')
            PostMessageW(Of(icon).window_, Of(icon).desktopCreatedMessage_, 0, 0);
        return 0;
    }
};

namespace {

// sd-bus keeps pointing at this table while the object is registered, so it has static storage.
// The constant flag marks values that stay the same for the object's life; the title and the tool
// tip lack it because Add can change the tip.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", TrayIconBus::StringProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", TrayIconBus::StringProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", TrayIconBus::StringProperty, 0, 0),
    SD_BUS_PROPERTY("Status", "s", TrayIconBus::StringProperty, 0, 0),
    SD_BUS_PROPERTY("IconName", "s", TrayIconBus::StringProperty, 0, 0),
    SD_BUS_PROPERTY("OverlayIconName", "s", TrayIconBus::StringProperty, 0, 0),
    SD_BUS_PROPERTY("AttentionIconName", "s", TrayIconBus::StringProperty, 0, 0),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", TrayIconBus::ToolTip, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", TrayIconBus::NotOnlyAMenu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", TrayIconBus::MenuObject, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", TrayIconBus::Activate, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", TrayIconBus::Ignore, 0),
    SD_BUS_METHOD("ContextMenu", "ii", "", TrayIconBus::ContextMenu, 0),
    SD_BUS_METHOD("Scroll", "is", "", TrayIconBus::Ignore, 0),
    SD_BUS_VTABLE_END,
};

// The signatures here must agree with what the handlers read and append, since sd-bus checks
// incoming calls and outgoing replies against them. LayoutUpdated has no handler; AnnounceLayout
// emits it.
const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", TrayIconBus::MenuVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", TrayIconBus::MenuString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", TrayIconBus::MenuString, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", TrayIconBus::GetLayout, 0),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", TrayIconBus::GetGroupProperties, 0),
    SD_BUS_METHOD("Event", "isvu", "", TrayIconBus::Event, 0),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", TrayIconBus::EventGroup, 0),
    SD_BUS_METHOD("AboutToShow", "i", "b", TrayIconBus::AboutToShow, 0),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", TrayIconBus::AboutToShowGroup, 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_VTABLE_END,
};

} // namespace

// Process 4321 gets the name "org.kde.StatusNotifierItem-4321-1". The number at the end is fixed,
// so two icons of one process cannot be added at the same time: the second request for the name
// fails.
TrayIcon::TrayIcon(HWND window, UINT callbackMessage, UINT desktopCreatedMessage)
        : window_(window),
          callbackMessage_(callbackMessage),
          desktopCreatedMessage_(desktopCreatedMessage),
          serviceName_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1")
{}

TrayIcon::~TrayIcon()
{
    // The thread works on this object, so it must be joined before the members go.
    Delete();
}

HRESULT TrayIcon::Add(const std::wstring& tip)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        tip_ = WideToUtf8(tip);
    }
    // Once the thread is started the bus is its own, so a repeated Add only stores the tip and
    // leaves a flag for the thread to register again.
    if (thread_.joinable()) {
        registerPending_ = true;
        Wake();
        return S_OK;
    }
    int result = sd_bus_open_user(&bus_);
    // Requested without flags, so a name that another connection owns is an error rather than a
    // wait in the queue.
    if (result >= 0)
        result = sd_bus_request_name(bus_, serviceName_.c_str(), 0);
    for (const auto& [path, interface, vtable] :
         {std::tuple{kItemPath, kItemInterface, kItemVtable}, std::tuple{kMenuPath, kMenuInterface, kMenuVtable}}) {
        // Slots are collected even when a later step fails, so that Delete can release what was
        // registered so far.
        sd_bus_slot* slot = nullptr;
        if (result >= 0)
            result = sd_bus_add_object_vtable(bus_, &slot, path, interface, vtable, this);
        if (slot != nullptr)
            slots_.push_back(slot);
    }
    if (result >= 0) {
        sd_bus_slot* slot = nullptr;
        result = sd_bus_add_match(bus_, &slot,
                                  "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                  "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                                  "arg0='org.kde.StatusNotifierWatcher'",
                                  TrayIconBus::NameOwnerChanged, this);
        if (slot != nullptr)
            slots_.push_back(slot);
    }
    if (result >= 0) {
        // Non-blocking, so that the thread's read cannot hang when the counter is already empty.
        wake_.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!wake_)
            result = -errno;
    }
    if (result < 0) {
        // Works on a half-built icon too: without a thread it skips the join, and it releases just
        // the slots gathered so far.
        Delete();
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(-result));
    }
    // From here on only the thread uses the bus.
    registerPending_ = true;
    // An earlier Delete leaves this true, and the new thread would then end at once; it has to be
    // reset before the thread starts.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return S_OK;
}

void TrayIcon::Delete()
{
    // The join comes first because the thread may be inside a call on the bus, and because it
    // still polls the descriptor that is closed at the end.
    if (thread_.joinable()) {
        stop_ = true;
        Wake();
        thread_.join();
    }
    for (sd_bus_slot* slot : slots_)
        sd_bus_slot_unref(slot);
    slots_.clear();
    // Closing the connection gives the name up, which tells the watcher the icon went.
    bus_ = sd_bus_flush_close_unref(bus_);
    wake_.Reset();
}

void TrayIcon::SetMenu(const std::vector<MenuItemResource>& items)
{
    // Starts with one node, the root with id 0, to which AddNodes attaches the bar's entries.
    std::vector<TrayMenuNode> nodes(1);
    AddNodes(items, 0, nodes);
    {
        // The nodes are built before the lock is taken, so a desktop call on the bus thread waits
        // only for the move.
        std::lock_guard<std::mutex> guard(lock_);
        menu_ = std::move(nodes);
        ++revision_;
    }
    // Without a thread the flag simply stays set, and the first pass of Run after Add announces
    // the layout.
    layoutPending_ = true;
    Wake();
}

void TrayIcon::Wake()
{
    if (!wake_)
        return;
    const std::uint64_t one = 1;
    // The write can fail when the counter is full, but the descriptor is then readable anyway and
    // the thread wakes.
    [[maybe_unused]] auto written = write(wake_.Get(), &one, sizeof one);
}

void TrayIcon::Post(WPARAM wParam, LPARAM lParam) const
{
    PostMessageW(window_, callbackMessage_, wParam, lParam);
}

// Called on the icon's thread. With neither slot nor callback the answer is dropped, so a missing
// watcher goes unnoticed until NameOwnerChanged sees one start.
void TrayIcon::RegisterWithWatcher()
{
    // Without a watcher the call fails, which is no fault: one that starts is seen.
    sd_bus_call_method_async(bus_, nullptr, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                             nullptr, nullptr, "s", serviceName_.c_str());
}

void TrayIcon::AnnounceLayout()
{
    // The revision is read when the signal is sent, not when the menu was set, so several quick
    // SetMenu calls may share one signal carrying the newest number.
    std::uint32_t revision = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        revision = revision_;
    }
    // The final 0 is the id of the entry whose layout changed: the root, and so the whole menu.
    sd_bus_emit_signal(bus_, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", revision, 0);
}

void TrayIcon::Run()
{
    while (!stop_) {
        // The flag is taken and cleared in one step before the work, so a request made during the
        // work stays set for the next pass.
        if (registerPending_.exchange(false))
            RegisterWithWatcher();
        if (layoutPending_.exchange(false))
            AnnounceLayout();
        const BusPollResult result = ProcessAndWait(bus_, wake_.Get());
        if (result == BusPollResult::Failed)
            return;
        // Reading sets the counter back to zero; otherwise the descriptor would stay readable and
        // the loop would spin. The flags are tested after this read and set before Wake writes, so
        // a request arriving in between is either seen on this pass or wakes the next wait.
        if (result == BusPollResult::Woken) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto read = ::read(wake_.Get(), &count, sizeof count);
        }
    }
}
