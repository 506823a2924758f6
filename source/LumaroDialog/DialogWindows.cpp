/*
 * Shows the one GTK dialog that a request describes and returns its answer, or nothing when it
 * ended without being accepted. Each kind has a function that builds its widgets, hands the dialog
 * to RunWatched, and copies the answer out of the widgets before destroying them. Files, entries
 * and list rows answer with text ending in a newline, while progress answers with an empty string.
 * ChooseRow relies on the column and cell checks of ParseDialogRequest. GTK must be initialised
 * before any of this runs.
 */
#include "LumaroDialog/DialogWindows.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

namespace {

// How often the dialog looks whether its parent is still there.
constexpr guint kParentCheckMilliseconds = 250;

// A button label in the user's language, as GTK's own dialogs label it.
const char* ButtonText(const char* label)
{
    // Looks in GTK's own translation domain, and gives the label back unchanged when there is no
    // translation. The underscore marks the letter used as the keyboard shortcut.
    return g_dgettext("gtk30", label);
}

// Lives on RunWatched's stack, so it is valid only while the timer that points to it is installed.
struct ParentWatch {
    GtkDialog* dialog;
    pid_t parent;
};

// Cancels the dialog once the process that started it has gone (this one was handed on).
gboolean CheckParent(gpointer data)
{
    const auto* watch = static_cast<ParentWatch*>(data);
    if (getppid() != watch->parent)
        gtk_dialog_response(watch->dialog, GTK_RESPONSE_CANCEL);
    // The source stays installed even after it has responded, because RunWatched removes it by its
    // id.
    return G_SOURCE_CONTINUE;
}

// GLib calls this from the main loop and not inside the signal handler, so GTK calls are allowed
// here.
gboolean CancelOnSignal(gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
}

// Runs the dialog modally with the parent watch and SIGTERM as Cancel; its response.
gint RunWatched(GtkWidget* dialog)
{
    ParentWatch watch{GTK_DIALOG(dialog), getppid()};
    const guint timer = g_timeout_add(kParentCheckMilliseconds, CheckParent, &watch);
    const guint terminate = g_unix_signal_add(SIGTERM, CancelOnSignal, dialog);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_present(GTK_WINDOW(dialog));
    // Blocks in a nested main loop, where the timer, the signal source and any input watch run.
    // Closing the window gives a response of its own, neither accept nor cancel, so callers test
    // for accept alone.
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Both sources must go before returning: one points to the local watch, the other to a dialog
    // the caller is about to destroy.
    g_source_remove(terminate);
    g_source_remove(timer);
    return response;
}

// Builds the common frame without showing it; callers add their widgets and then show everything.
// OK is made the default response, which is what lets Return in an entry accept the dialog.
GtkWidget* NewDialog(const std::string& title, bool cancel, bool accept)
{
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    if (cancel)
        gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonText("_Cancel"), GTK_RESPONSE_CANCEL);
    if (accept) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), ButtonText("_OK"), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_set_spacing(GTK_BOX(content), 8);
    return dialog;
}

// Adds a widget below the dialog's others.
void Add(GtkWidget* dialog, GtkWidget* widget, bool grows = false)
{
    // One flag serves as both expand and fill, so a growing widget also takes up the extra space
    // it is given.
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), widget, grows, grows, 0);
}

// Adds a line of text.
GtkLabel* AddText(GtkWidget* dialog, const std::string& text)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    Add(dialog, label);
    return GTK_LABEL(label);
}

std::optional<std::string> ChooseFiles(const DialogRequest& request)
{
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), nullptr,
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, ButtonText("_Cancel"),
        GTK_RESPONSE_CANCEL, ButtonText(request.directory ? "_Select" : "_Open"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // Several choices are allowed for files only; a folder request ignores the multiple option.
    gtk_file_chooser_set_select_multiple(chooser, request.multiple && !request.directory);
    // A trailing slash opens that folder with nothing chosen, while any other path selects the
    // file within its folder.
    if (request.filename.ends_with('/'))
        gtk_file_chooser_set_current_folder(chooser, request.filename.c_str());
    else if (!request.filename.empty())
        gtk_file_chooser_set_filename(chooser, request.filename.c_str());
    std::optional<std::string> answer;
    if (RunWatched(dialog) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        answer.emplace();
        for (GSList* file = files; file != nullptr; file = file->next) {
            // The separator goes before every path but the first: "/a" and "/b" with "|" become
            // "/a|/b", and the newline is added after the loop.
            answer->append(file != files ? request.separator : "");
            answer->append(static_cast<const char*>(file->data));
        }
        // The caller owns both the list and its strings, so both are freed here.
        g_slist_free_full(files, g_free);
        // Accepting without any usable path counts as no answer, the same as cancelling.
        if (answer->empty())
            answer.reset();
        else
            answer->push_back('\n');
    }
    gtk_widget_destroy(dialog);
    return answer;
}

std::optional<std::string> EnterText(const DialogRequest& request)
{
    GtkWidget* dialog = NewDialog(request.title, true, true);
    if (!request.text.empty())
        AddText(dialog, request.text);
    GtkWidget* entry = gtk_entry_new();
    // Return in the entry triggers the default response that NewDialog set to OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, 400, -1);
    Add(dialog, entry);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entry);
    std::optional<std::string> answer;
    // The entry owns its text, so it is copied before the dialog is destroyed. An empty entry
    // still answers with a lone newline, which keeps it distinct from a cancel.
    if (RunWatched(dialog) == GTK_RESPONSE_ACCEPT)
        answer = std::string(gtk_entry_get_text(GTK_ENTRY(entry))) + "\n";
    gtk_widget_destroy(dialog);
    return answer;
}

// Runs on a double click or Return on a row, and ends the dialog as OK would.
void AcceptRow(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

std::optional<std::string> ChooseRow(const DialogRequest& request)
{
    const size_t columns = request.columns.size();
    std::vector<GType> types(columns, G_TYPE_STRING);
    GtkListStore* store = gtk_list_store_newv(static_cast<gint>(columns), types.data());
    // Needs at least one column, or the division fails. Cells are laid out row by row: with 2
    // columns, 6 cells give three rows, and row 1 starts at cell 2.
    for (size_t row = 0; row < request.cells.size() / columns; ++row) {
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        for (size_t column = 0; column < columns; ++column)
            gtk_list_store_set(store, &iter, static_cast<gint>(column), request.cells[row * columns + column].c_str(),
                               -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so dropping this one lets the store go when the view is
    // destroyed.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), !request.hideHeader);
    for (size_t column = 0; column < columns; ++column) {
        GtkTreeViewColumn* shown = gtk_tree_view_column_new_with_attributes(
            request.columns[column].c_str(), gtk_cell_renderer_text_new(), "text", static_cast<gint>(column), nullptr);
        for (size_t hidden : request.hiddenColumns)
            gtk_tree_view_column_set_visible(shown, hidden != column + 1);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), shown);
    }
    GtkWidget* dialog = NewDialog(request.title, true, true);
    if (!request.text.empty())
        AddText(dialog, request.text);
    g_signal_connect(view, "row-activated", G_CALLBACK(AcceptRow), dialog);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // With no horizontal scrolling the dialog is as wide as the list needs. Its height follows the
    // rows up to 600 pixels, and then it scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 600);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    Add(dialog, scrolled, true);
    gtk_widget_show_all(dialog);
    // The first row is current, so Return takes it at once.
    GtkTreePath* first = gtk_tree_path_new_first();
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), first, nullptr, FALSE);
    gtk_tree_path_free(first);
    gtk_widget_grab_focus(view);
    std::optional<std::string> answer;
    GtkTreeModel* model = nullptr;
    GtkTreeIter chosen;
    // A row must also be selected, so OK on an empty list gives no answer.
    if (RunWatched(dialog) == GTK_RESPONSE_ACCEPT
        && gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &chosen)) {
        gchar* cell = nullptr;
        // The printed column counts from 1 and the model from 0. The store holds every column, so
        // a hidden one can be printed too. The cell comes back as a copy that must be freed.
        gtk_tree_model_get(model, &chosen, static_cast<gint>(request.printColumn - 1), &cell, -1);
        answer = std::string(cell != nullptr ? cell : "") + "\n";
        g_free(cell);
    }
    gtk_widget_destroy(dialog);
    return answer;
}

// Shared between ShowProgress, which keeps it on its stack, and the input callback, which gets a
// pointer to it. It must therefore outlive the input source.
struct ProgressState {
    GtkDialog* dialog;
    GtkProgressBar* bar;
    GtkLabel* label;
    bool autoClose;
    // Whether the input is still watched.
    bool reading;
    // Input received after the last newline, kept until the rest of its line arrives.
    std::string pending;
};

// Shows one line of input: "#text" as the text, a number as the percentage.
void ShowProgressLine(ProgressState& state, const std::string& line)
{
    if (line.starts_with('#')) {
        gtk_label_set_text(state.label, line.c_str() + 1);
        return;
    }
    double percentage = 0;
    // Parses with a decimal point whatever the locale. Text after the number is ignored, so "45%"
    // counts as 45, and a line that starts with no number changes nothing.
    const auto [end, failure] = std::from_chars(line.data(), line.data() + line.size(), percentage);
    if (failure != std::errc() || end == line.data())
        return;
    // Keeps the bar's fraction between 0 and 1: "150" becomes 100 and fills the bar.
    percentage = std::clamp(percentage, 0.0, 100.0);
    gtk_progress_bar_set_fraction(state.bar, percentage / 100);
    if (percentage >= 100 && state.autoClose)
        gtk_dialog_response(state.dialog, GTK_RESPONSE_ACCEPT);
}

// Reads the input that has come; the end of the input closes the dialog.
gboolean ReadProgress(gint descriptor, GIOCondition, gpointer data)
{
    auto& state = *static_cast<ProgressState*>(data);
    char buffer[1024];
    // One read per wake-up: the source fires when input or a hang-up is waiting, and fires again
    // if more is left.
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return G_SOURCE_CONTINUE;
    if (got <= 0) {
        gtk_dialog_response(state.dialog, GTK_RESPONSE_ACCEPT);
        // Returning G_SOURCE_REMOVE destroys the source, so this flag tells ShowProgress not to
        // remove it a second time.
        state.reading = false;
        return G_SOURCE_REMOVE;
    }
    state.pending.append(buffer, static_cast<size_t>(got));
    // One read may bring several lines or only part of one. "10\n2" shows 10 and keeps "2"; a
    // following "0\n" completes it and shows 20.
    for (size_t end; (end = state.pending.find('\n')) != std::string::npos;) {
        ShowProgressLine(state, state.pending.substr(0, end));
        state.pending.erase(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
}

std::optional<std::string> ShowProgress(const DialogRequest& request)
{
    // There is no OK button, so acceptance comes from the input: its end, or 100 percent with
    // auto-close.
    GtkWidget* dialog = NewDialog(request.title, !request.noCancel, false);
    // The label is there even when empty: a "#text" line fills it.
    GtkLabel* label = AddText(dialog, request.text);
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), request.percentage / 100.0);
    gtk_widget_set_size_request(bar, 400, -1);
    Add(dialog, bar);
    gtk_widget_show_all(dialog);
    ProgressState state{GTK_DIALOG(dialog), GTK_PROGRESS_BAR(bar), label, request.autoClose, true, {}};
    const guint input =
        g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), ReadProgress, &state);
    const gint response = RunWatched(dialog);
    // After a cancel the input source is still installed and points to the local state, so it must
    // be removed before returning.
    if (state.reading)
        g_source_remove(input);
    gtk_widget_destroy(dialog);
    return response == GTK_RESPONSE_ACCEPT ? std::optional<std::string>("") : std::nullopt;
}

}

std::optional<std::string> RunDialogWindow(const DialogRequest& request)
{
    switch (request.kind) {
    case DialogRequest::Kind::FileSelection:
        return ChooseFiles(request);
    case DialogRequest::Kind::Entry:
        return EnterText(request);
    case DialogRequest::Kind::List:
        return ChooseRow(request);
    case DialogRequest::Kind::Progress:
        return ShowProgress(request);
    }
    return std::nullopt;
}
