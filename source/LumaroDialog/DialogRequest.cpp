/*
 * Turns the argument list into a DialogRequest in one pass. The first argument fixes the dialog's
 * kind, each option up to "--" is split into name and value and checked against that kind by
 * ReadOption, and what follows "--" becomes the list's cells. Checks that compare options with
 * each other wait until all are read, because options may come in any order. The first failure
 * ends the parse with a reason in the error text, which success leaves untouched.
 */
#include "LumaroDialog/DialogRequest.h"

#include <charconv>

namespace {

// The number of a whole option value; nothing when it is not one.
std::optional<size_t> Number(const std::string& value)
{
    size_t number = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The second test refuses trailing text: "12" passes, while "12x" stops at the x. An empty
    // value, a minus sign or a number too large for size_t fails in from_chars itself.
    if (failure != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return number;
}

bool ReadKind(const std::string& argument, DialogRequest::Kind& kind)
{
    if (argument == "--file-selection")
        kind = DialogRequest::Kind::FileSelection;
    else if (argument == "--entry")
        kind = DialogRequest::Kind::Entry;
    else if (argument == "--list")
        kind = DialogRequest::Kind::List;
    else if (argument == "--progress")
        kind = DialogRequest::Kind::Progress;
    else
        return false;
    return true;
}

// Takes one option into the request; false when it is unknown or its value is bad.
bool ReadOption(const std::string& name, const std::optional<std::string>& value, DialogRequest& request)
{
    using Kind = DialogRequest::Kind;
    const Kind kind = request.kind;
    // Needs a value, but it may be empty: "--title=" stores an empty title and a bare "--title" is
    // refused. When repeated, the last one wins.
    const auto text = [&](std::string& field) {
        if (!value)
            return false;
        field = *value;
        return true;
    };
    // The opposite of text: a switch must stand alone, so even "--multiple=" is refused.
    const auto flag = [&](bool& field, bool allowed) {
        if (value || !allowed)
            return false;
        field = true;
        return true;
    };
    // Column numbers count from 1, so 0 is refused here. The upper limit must wait for
    // ParseDialogRequest, since more "--column" options may still follow.
    const auto column = [&]() -> std::optional<size_t> {
        const std::optional<size_t> number = value ? Number(*value) : std::nullopt;
        return kind == Kind::List && number && *number >= 1 ? number : std::nullopt;
    };
    if (name == "--title")
        return text(request.title);
    // The kind is tested first, so an option of the wrong kind leaves the field unwritten.
    if (name == "--text")
        return kind != Kind::FileSelection && text(request.text);
    if (name == "--directory")
        return flag(request.directory, kind == Kind::FileSelection);
    if (name == "--multiple")
        return flag(request.multiple, kind == Kind::FileSelection);
    if (name == "--separator")
        return kind == Kind::FileSelection && text(request.separator);
    if (name == "--filename")
        return kind == Kind::FileSelection && text(request.filename);
    if (name == "--column") {
        if (kind != Kind::List || !value)
            return false;
        request.columns.push_back(*value);
        return true;
    }
    if (name == "--hide-column") {
        const std::optional<size_t> number = column();
        if (number)
            request.hiddenColumns.push_back(*number);
        return number.has_value();
    }
    if (name == "--print-column") {
        const std::optional<size_t> number = column();
        if (number)
            request.printColumn = *number;
        return number.has_value();
    }
    if (name == "--hide-header")
        return flag(request.hideHeader, kind == Kind::List);
    if (name == "--percentage") {
        const std::optional<size_t> number = value ? Number(*value) : std::nullopt;
        // Whole numbers from 0 to 100 only, which also makes the cast to int lossless.
        if (kind != Kind::Progress || !number || *number > 100)
            return false;
        request.percentage = static_cast<int>(*number);
        return true;
    }
    if (name == "--no-cancel")
        return flag(request.noCancel, kind == Kind::Progress);
    if (name == "--auto-close")
        return flag(request.autoClose, kind == Kind::Progress);
    return false;
}

}

std::optional<DialogRequest> ParseDialogRequest(const std::vector<std::string>& arguments, std::string& error)
{
    DialogRequest request;
    if (arguments.empty() || !ReadKind(arguments.front(), request.kind)) {
        error = "the first argument names no dialog";
        return std::nullopt;
    }
    size_t index = 1;
    // Stops at the first "--"; a later one is an ordinary cell.
    for (; index < arguments.size() && arguments[index] != "--"; ++index) {
        const std::string& argument = arguments[index];
        const size_t equals = argument.find('=');
        // Splits at the first equals sign, so "--title=a=b" gives the value "a=b". Without one,
        // find returns npos and substr yields the whole argument as the name.
        const std::string name = argument.substr(0, equals);
        const std::optional<std::string> value =
            equals != std::string::npos ? std::optional(argument.substr(equals + 1)) : std::nullopt;
        if (!ReadOption(name, value, request)) {
            error = "the option " + name + " is unknown or bad here";
            return std::nullopt;
        }
    }
    // True only when the loop stopped at "--". Other kinds refuse the marker even when no cells
    // follow it.
    if (index < arguments.size()) {
        if (request.kind != DialogRequest::Kind::List) {
            error = "only a list has cells";
            return std::nullopt;
        }
        request.cells.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments.end());
    }
    if (request.kind == DialogRequest::Kind::List) {
        const size_t columns = request.columns.size();
        // The zero test must come first, as it guards the remainder from dividing by zero. With 2
        // columns, 6 cells make three rows and pass, 5 leave a remainder of 1 and fail, and no
        // cells at all pass as an empty list.
        if (columns == 0 || request.printColumn > columns || request.cells.size() % columns != 0) {
            error = "the list's columns, printed column and cells do not fit";
            return std::nullopt;
        }
        for (size_t hidden : request.hiddenColumns) {
            if (hidden > columns) {
                error = "a hidden column is past the list's columns";
                return std::nullopt;
            }
        }
    }
    return request;
}
