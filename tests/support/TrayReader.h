/*
 * Asks a tray item for its state with blocking bus calls and turns the answers into plain text
 * that a test can compare. The constructor opens the connection and leaves the outcome in
 * started_, so a test checks Started before it relies on the other methods. Each query frees its
 * own error and reply, and a failed one shows as placeholder text or false. Menu passes its reply
 * to ReadEntry, which walks the nested layout recursively and collects the ids that a later Call
 * can name.
 */
#pragma once
// A client of a test's own bus that reads and calls a tray icon (a StatusNotifierItem
// with its menu) as a desktop's tray would. Its users link libsystemd.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <map>
#include <string>

namespace test_support {

// A client of the test's bus that reads and calls the item as a desktop's tray would.
class TrayReader {
public:
    explicit TrayReader(const std::string& address)
    {
        // The address and the bus client mode must be set before the start; the mode makes the
        // connection greet the bus daemon, which then gives it a name. The first failure leaves
        // started_ false.
        if (sd_bus_new(&bus_) >= 0 && sd_bus_set_address(bus_, address.c_str()) >= 0
            && sd_bus_set_bus_client(bus_, 1) >= 0)
            started_ = sd_bus_start(bus_) >= 0;
    }
    ~TrayReader() { sd_bus_flush_close_unref(bus_); }

    bool Started() const { return started_; }

    std::string ToolTip(const std::string& item) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const char* title = nullptr;
        // The tooltip is a structure of icon name, icon images, title and description. The first
        // two are skipped to reach the title.
        if (sd_bus_get_property(bus_, item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ToolTip",
                                &error, &reply, "(sa(iiay)ss)")
                >= 0
            && sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") >= 0)
            sd_bus_message_skip(reply, "sa(iiay)") >= 0 && sd_bus_message_read(reply, "s", &title);
        // The title points into the reply, so it is copied before the reply is released. An empty
        // title stays empty and differs from "(none)".
        std::string text = title != nullptr ? title : "(none)";
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return text;
    }

    // The whole menu as text: entries joined by "; ", a sub-menu's in parentheses after
    // it, "-" before a disabled entry, "*" before a marked one, "|" for a separator; and
    // the ids of the labels.
    std::string Menu(const std::string& item, std::map<std::string, int>& ids) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string text = "(no menu)";
        std::uint32_t revision = 0;
        // The arguments ask for the tree below the root entry 0, to any depth (-1), with no
        // property names listed, which means all properties. The last 0 is the length of that
        // list, so no strings follow it.
        if (sd_bus_call_method(bus_, item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout", &error, &reply,
                               "iias", 0, -1, 0)
                >= 0
            && sd_bus_message_read(reply, "u", &revision) >= 0) {
            // ReadEntry puts a separator after existing text, so it has to start from an empty
            // string. The ids are only added to or overwritten: a map used before keeps its older
            // labels.
            text.clear();
            ReadEntry(reply, text, ids);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return text;
    }

    // The arguments go to a C function with variable arguments, so each must already have the type
    // its letter in types stands for: an int for "i", a const char* for "s", not a std::string.
    bool Call(const std::string& item, const char* path, const char* interface, const char* method, const char* types,
              auto... arguments) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const bool done =
            sd_bus_call_method(bus_, item.c_str(), path, interface, method, &error, nullptr, types, arguments...) >= 0;
        sd_bus_error_free(&error);
        return done;
    }

    bool HasOwner(const std::string& name) const
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // An int and not a bool, because sd-bus writes a whole int for "b". It stays 0 when the
        // call fails.
        int owned = 0;
        sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &reply, "s", name.c_str())
                >= 0
            && sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return owned != 0;
    }

private:
    // One (ia{sv}av) entry: its own text, then its children's in parentheses.
    static void ReadEntry(sd_bus_message* message, std::string& text, std::map<std::string, int>& ids)
    {
        std::int32_t id = 0;
        std::string label;
        std::string marks;
        if (sd_bus_message_enter_container(message, 'r', "ia{sv}av") < 0 || sd_bus_message_read(message, "i", &id) < 0
            || sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
            return;
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            char type = 0;
            const char* contents = nullptr;
            sd_bus_message_read(message, "s", &key);
            // The variant can only be entered with the signature of its contents, so that is
            // looked up first.
            sd_bus_message_peek_type(message, &type, &contents);
            sd_bus_message_enter_container(message, 'v', contents);
            const std::string name = key;
            if (contents[0] == 's') {
                const char* value = nullptr;
                sd_bus_message_read(message, "s", &value);
                if (name == "label")
                    label = value;
                else if (name == "type" && std::string(value) == "separator")
                    label = "|";
            } else if (contents[0] == 'b') {
                // Starts at 1 so that a failed read does not mark the entry as disabled.
                int value = 1;
                sd_bus_message_read(message, "b", &value);
                if (name == "enabled" && value == 0)
                    marks += "-";
            } else if (contents[0] == 'i') {
                std::int32_t value = 0;
                sd_bus_message_read(message, "i", &value);
                if (name == "toggle-state" && value == 1)
                    marks += "*";
            }
            // Leaves the variant, then the key and value pair, so that the loop can enter the next
            // pair.
            sd_bus_message_exit_container(message);
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        // The root has id 0 and adds no text, so its children stand at the top level. "Open" and
        // "More" with the children "A" and a disabled "B" give "Open; More(A; -B)".
        if (id != 0) {
            text += (text.empty() || text.back() == '(' ? "" : "; ") + marks + label;
            // The key is the label without its marks. Entries with the same label share one key,
            // and the last one read wins.
            ids[label] = id;
        }
        sd_bus_message_enter_container(message, 'a', "v");
        // Stays true when there are no children, so that such an entry gets no parentheses.
        bool first = true;
        while (sd_bus_message_enter_container(message, 'v', "(ia{sv}av)") > 0) {
            if (first && id != 0)
                text += "(";
            first = false;
            ReadEntry(message, text, ids);
            sd_bus_message_exit_container(message);
        }
        if (!first && id != 0)
            text += ")";
        // Leaves the array of children, then the entry itself, so that the caller can leave the
        // variant around it and go on to the next child.
        sd_bus_message_exit_container(message);
        sd_bus_message_exit_container(message);
    }

    sd_bus* bus_ = nullptr;
    bool started_ = false;
};

} // namespace test_support
