#include "support/DesktopProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>

namespace test_support {

class XlibDesktopProgram {
public:
    // offers maps a target's name to its bytes; selection is the selection to own.
    XlibDesktopProgram(const char* selection, std::map<std::string, std::string> offers, std::size_t partsAbove)
            : serving_(XOpenDisplay(nullptr)),
              sending_(XOpenDisplay(nullptr)),
              partsAbove_(partsAbove)
    {
        if (!serving_ || !sending_)
            return;
        window_ = XCreateSimpleWindow(serving_, DefaultRootWindow(serving_), 0, 0, 1, 1, 0, 0, 0);
        for (const auto& [name, bytes] : offers)
            offers_[XInternAtom(serving_, name.c_str(), False)] = bytes;
        selection_ = XInternAtom(serving_, selection, False);
        XSetSelectionOwner(serving_, selection_, window_, CurrentTime);
        owning_ = XGetSelectionOwner(serving_, selection_) == window_;
        thread_ = std::thread([this] { Serve(); });
    }
    ~XlibDesktopProgram()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (sending_)
            XCloseDisplay(sending_);
        if (serving_)
            XCloseDisplay(serving_);
    }
    XlibDesktopProgram(const XlibDesktopProgram&) = delete;
    XlibDesktopProgram& operator=(const XlibDesktopProgram&) = delete;

    bool Owning() const { return owning_; }
    // How many times a target other than TARGETS was asked for.
    int DataRequests() const { return dataRequests_; }

    // The drag messages, sent to the target's drag proxy when it names one. types are
    // the names the drag offers; x and y are in the target's coordinates.
    void Enter(Window target, const std::vector<std::string>& types)
    {
        long data[5] = {static_cast<long>(window_), 5L << 24, 0, 0, 0};
        std::vector<Atom> atoms;
        for (const std::string& type : types)
            atoms.push_back(XInternAtom(sending_, type.c_str(), False));
        if (atoms.size() > 3) {
            data[1] |= 1;
            XChangeProperty(sending_, window_, XInternAtom(sending_, "XdndTypeList", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                            static_cast<int>(atoms.size()));
        }
        for (std::size_t i = 0; i < atoms.size() && i < 3; ++i)
            data[2 + i] = static_cast<long>(atoms[i]);
        Send(target, "XdndEnter", data);
    }
    void Position(Window target, int x, int y)
    {
        int rootX = 0;
        int rootY = 0;
        Window child = None;
        XTranslateCoordinates(sending_, target, DefaultRootWindow(sending_), x, y, &rootX, &rootY, &child);
        long data[5] = {static_cast<long>(window_), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                        static_cast<long>(XInternAtom(sending_, "XdndActionCopy", False))};
        Send(target, "XdndPosition", data);
    }
    void Leave(Window target)
    {
        long data[5] = {static_cast<long>(window_), 0, 0, 0, 0};
        Send(target, "XdndLeave", data);
    }
    void Drop(Window target)
    {
        long data[5] = {static_cast<long>(window_), 0, CurrentTime, 0, 0};
        Send(target, "XdndDrop", data);
    }

    // The answers so far, oldest first.
    std::vector<DragAnswer> Answers()
    {
        std::lock_guard guard(lock_);
        return answers_;
    }

private:
    void Send(Window target, const char* message, const long (&data)[5])
    {
        Window proxy = target;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(sending_, target, XInternAtom(sending_, "XdndProxy", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &value)
                == Success
            && items == 1)
            proxy = *reinterpret_cast<const Window*>(value);
        if (value)
            XFree(value);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(sending_, message, False);
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(sending_, proxy, False, NoEventMask, &event);
        XFlush(sending_);
    }

    void Serve()
    {
        const Atom targets = XInternAtom(serving_, "TARGETS", False);
        const Atom status = XInternAtom(serving_, "XdndStatus", False);
        const Atom finished = XInternAtom(serving_, "XdndFinished", False);
        while (!stop_) {
            pollfd ready{ConnectionNumber(serving_), POLLIN, 0};
            poll(&ready, 1, 10);
            while (XPending(serving_) > 0) {
                XEvent event;
                XNextEvent(serving_, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest, targets);
                if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    NextPart(event.xproperty);
                if (event.type == ClientMessage
                    && (event.xclient.message_type == status || event.xclient.message_type == finished)) {
                    const bool isStatus = event.xclient.message_type == status;
                    const Atom action = static_cast<Atom>(event.xclient.data.l[isStatus ? 4 : 2]);
                    char* name = action != None ? XGetAtomName(serving_, action) : nullptr;
                    std::lock_guard guard(lock_);
                    answers_.push_back(DragAnswer{isStatus ? "XdndStatus" : "XdndFinished",
                                                  (event.xclient.data.l[1] & 1) != 0, name ? name : ""});
                    if (name)
                        XFree(name);
                }
            }
        }
    }

    void Answer(const XSelectionRequestEvent& request, Atom targets)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = request.property != None ? request.property : request.target;
        if (request.target == targets) {
            std::vector<Atom> names{targets};
            for (const auto& offer : offers_)
                names.push_back(offer.first);
            XChangeProperty(serving_, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(names.data()), static_cast<int>(names.size()));
        } else if (const auto offer = offers_.find(request.target);
                   offer != offers_.end() && offer->second.size() > partsAbove_) {
            ++dataRequests_;
            // The reader deletes the property to ask for each part.
            XSelectInput(serving_, request.requestor, PropertyChangeMask);
            parts_ = Parts{request.requestor, reply.xselection.property, request.target, &offer->second, 0};
            const long size = static_cast<long>(offer->second.size());
            XChangeProperty(serving_, request.requestor, reply.xselection.property,
                            XInternAtom(serving_, "INCR", False), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
        } else if (offer != offers_.end()) {
            ++dataRequests_;
            XChangeProperty(serving_, request.requestor, reply.xselection.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offer->second.data()),
                            static_cast<int>(offer->second.size()));
        } else {
            reply.xselection.property = None;
        }
        XSendEvent(serving_, request.requestor, False, NoEventMask, &reply);
        XFlush(serving_);
    }

    // The next part of a transfer in parts, an empty one at the end.
    void NextPart(const XPropertyEvent& deleted)
    {
        if (!parts_.bytes || deleted.window != parts_.requestor || deleted.atom != parts_.property)
            return;
        const std::size_t size = std::min(partsAbove_, parts_.bytes->size() - parts_.offset);
        XChangeProperty(serving_, parts_.requestor, parts_.property, parts_.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(parts_.bytes->data() + parts_.offset),
                        static_cast<int>(size));
        parts_.offset += size;
        if (size == 0)
            parts_ = Parts{};
        XFlush(serving_);
    }

    struct Parts {
        Window requestor = 0;
        Atom property = 0;
        Atom target = 0;
        const std::string* bytes = nullptr;
        std::size_t offset = 0;
    };

    Display* serving_;
    Display* sending_;
    const std::size_t partsAbove_;
    Parts parts_;
    Window window_ = None;
    Atom selection_ = None;
    bool owning_ = false;
    std::map<Atom, std::string> offers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dataRequests_{0};
    std::mutex lock_;
    std::vector<DragAnswer> answers_;
    std::thread thread_;
};

DesktopProgram::DesktopProgram(const char* selection, std::map<std::string, std::string> offers, std::size_t partsAbove)
        : program_(std::make_unique<XlibDesktopProgram>(selection, std::move(offers), partsAbove))
{}

DesktopProgram::~DesktopProgram() = default;

bool DesktopProgram::Owning() const
{
    return program_->Owning();
}

int DesktopProgram::DataRequests() const
{
    return program_->DataRequests();
}

void DesktopProgram::Enter(unsigned long target, const std::vector<std::string>& types)
{
    program_->Enter(target, types);
}

void DesktopProgram::Position(unsigned long target, int x, int y)
{
    program_->Position(target, x, y);
}

void DesktopProgram::Leave(unsigned long target)
{
    program_->Leave(target);
}

void DesktopProgram::Drop(unsigned long target)
{
    program_->Drop(target);
}

std::vector<DragAnswer> DesktopProgram::Answers()
{
    return program_->Answers();
}

}
