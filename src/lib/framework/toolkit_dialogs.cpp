// The toolkit's dialogs: GTK file choosers and message boxes. Each is created on the
// main thread, shown without waiting, and answered from its "response" signal, so the
// loop keeps running and two open dialogs answer independently of each other.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <list>
#include <string>
#include <system_error>

#include "framework/app_core.hpp"

namespace qv::framework {
namespace {

// GTK matches file patterns case-sensitively; ".JSON" must be listed as well as ".json".
std::string any_case_pattern(std::string_view extension) {
  // Builds a GTK glob that matches the extension in any letter case. For example "json" gives
  // "*.[Jj][Ss][Oo][Nn]" and "mp3" gives "*.[Mm][Pp]3". Characters that are neither letters nor
  // glob syntax are copied as they are.
  std::string pattern = "*.";
  for (char c : extension) {
    // std::isalpha, std::toupper and std::tolower expect values that fit in unsigned char. A
    // non-ASCII byte held in a signed char would be negative, so it is cast first.
    auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern += '[';
      pattern += static_cast<char>(std::toupper(byte));
      pattern += static_cast<char>(std::tolower(byte));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Only the last path component is checked. "report.json" and "name." count as having an extension;
// "report" does not, and neither does ".bashrc", which std::filesystem treats as a stem without an
// extension.
bool has_extension(const std::filesystem::path& path) { return !path.filename().extension().empty(); }

// symlink_status does not follow links, so a dangling symbolic link still counts as an existing
// entry. Any error reading the status leaves the status unknown, and the entry then counts as
// absent.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// An empty label, an unknown label, or a window whose widget is already gone all give nullptr, and
// the dialog then opens without a parent.
GtkWindow* parent_window(AppCore& app, const std::string& label) {
  if (label.empty()) return nullptr;
  auto window = app.find_window(label);
  return window && window->window ? GTK_WINDOW(window->window) : nullptr;
}

class Service;

// One file request from its first chooser to its answer. A save may show the chooser
// again when the user declines to replace the file its name leads to.
struct FileFlow {
  // Back-pointer the static GTK callbacks use to reach the service that owns this flow.
  Service* service = nullptr;
  FileDialogRequest request;
  // Moved out just before the flow is erased. close_all drops it without calling it.
  std::function<void(FileDialogOutcome)> done;
  // The chooser shown now, with our reference to it. It is null between the chooser's answer and a
  // chooser shown again, and after the widgets are destroyed.
  GtkFileChooserNative* chooser = nullptr;
  GtkWidget* question = nullptr;  // the question before replacing a file, while it is open
  std::filesystem::path folder;    // where a chooser shown again starts
  std::string typed_name;          // the name a chooser shown again offers
};

// One open message box. The flow's address is the user data of the box's response handler.
struct MessageFlow {
  Service* service = nullptr;
  std::function<void(bool)> done;
  GtkWidget* dialog = nullptr;
};

// Every signal handler gets a flow's address as its data. So a flow must stay in its list, and
// keep its address, until its handlers are disconnected.
class Service final : public ToolkitDialogs {
 public:
  explicit Service(AppCore& app) : app_(app) {}
  // Closing everything here means no handler can be left pointing into the lists this destructor
  // frees.
  ~Service() override { close_all(); }

  void show_file_dialog(const FileDialogRequest& request, std::function<void(FileDialogOutcome)> done) override {
    // The list element is created first, so that the address handed to GTK is its final one.
    auto& flow = file_flows_.emplace_back();
    flow.service = this;
    flow.request = request;
    flow.done = std::move(done);
    flow.typed_name = request.suggested_name.value_or("");
    open_chooser(flow);
  }

  void show_message_dialog(const MessageDialogRequest& request, std::function<void(bool)> done) override {
    auto& flow = message_flows_.emplace_back();
    flow.service = this;
    flow.done = std::move(done);
    flow.dialog = make_message_dialog(request);
    g_signal_connect(flow.dialog, "response", G_CALLBACK(on_message_response), &flow);
    gtk_widget_show(flow.dialog);
  }

  // Pending requests are dropped without their done callbacks being called. Handlers are
  // disconnected before each widget goes, so nothing reaches a flow the clear then frees.
  void close_all() override {
    for (auto& flow : file_flows_) destroy_widgets(flow);
    file_flows_.clear();
    for (auto& flow : message_flows_) {
      g_signal_handlers_disconnect_by_data(flow.dialog, &flow);
      gtk_widget_destroy(flow.dialog);
    }
    message_flows_.clear();
  }

 private:
  GtkWidget* make_message_dialog(const MessageDialogRequest& request) {
    // Error and warning follow the request's kind. Any other kind shows as information when the
    // only button is OK, and as a question otherwise.
    GtkMessageType type = request.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                          : request.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                          : request.buttons == MessageButtons::ok ? GTK_MESSAGE_INFO
                                                                  : GTK_MESSAGE_QUESTION;
    // The text is passed as an argument, never as the format.
    GtkWidget* dialog = gtk_message_dialog_new(parent_window(app_, request.parent_label), GTK_DIALOG_DESTROY_WITH_PARENT,
                                               type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
    if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    switch (request.buttons) {
      case MessageButtons::ok:
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
        break;
      case MessageButtons::ok_cancel:
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.value_or("_Annuler").c_str(),
                              GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
        break;
      case MessageButtons::yes_no:
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.cancel_label.value_or("_Non").c_str(), GTK_RESPONSE_NO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), request.ok_label.value_or("_Oui").c_str(), GTK_RESPONSE_YES);
        break;
    }
    // Enter picks OK in a one-button box and Cancel in an ok_cancel box.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    request.buttons == MessageButtons::ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
    return dialog;
  }

  // Runs once per request and again each time the user declines to replace a file. Every call
  // makes a fresh native chooser in flow.chooser.
  void open_chooser(FileFlow& flow) {
    const FileDialogRequest& request = flow.request;
    GtkFileChooserAction action =
        request.kind == FileDialogKind::save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* accept = request.kind == FileDialogKind::save ? "_Enregistrer" : "_Ouvrir";
    flow.chooser = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                               parent_window(app_, request.parent_label), action, accept, "_Annuler");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(flow.chooser);
    // Only local files are offered, because the answer is read with g_file_get_path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.kind == FileDialogKind::pick_several);
    // Adds one filter per file type, matching all of that type's extensions in any case.
    for (const FileType& type : request.file_types) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, type.name.c_str());
      for (const std::string& extension : type.extensions) {
        gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
    }
    if (request.kind == FileDialogKind::save) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      g_signal_connect(flow.chooser, "confirm-overwrite", G_CALLBACK(on_confirm_overwrite), &flow);
      // flow.folder is empty on the first show. It is set only by ask_before_replacing, so a
      // chooser shown again opens where the user was.
      if (!flow.folder.empty()) gtk_file_chooser_set_current_folder(chooser, flow.folder.c_str());
      gtk_file_chooser_set_current_name(chooser, flow.typed_name.c_str());
    }
    g_signal_connect(flow.chooser, "response", G_CALLBACK(on_file_response), &flow);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(flow.chooser));
  }

  // The extension the save dialog adds to a name typed without one.
  static std::string default_extension(const FileDialogRequest& request) {
    // The first extension of the first file type, or empty when there is no type or no extension.
    // For example, types {"JSON": ["json"]} give "json".
    if (request.file_types.empty() || request.file_types.front().extensions.empty()) return {};
    return request.file_types.front().extensions.front();
  }

  // A name typed without an extension is not the file that will be written, so the
  // chooser's own question would be about the wrong file: it is asked for the final
  // name after the chooser closes instead.
  static GtkFileChooserConfirmation on_confirm_overwrite(GtkFileChooser* chooser, gpointer data) {
    auto& flow = *static_cast<FileFlow*>(data);
    gchar* name = gtk_file_chooser_get_filename(chooser);
    // For example, a typed name "report" with "json" as the default: GTK's question is skipped,
    // because the file to check is "report.json".
    bool deferred = name && !default_extension(flow.request).empty() && !has_extension(name);
    g_free(name);
    return deferred ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME : GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM;
  }

  // A cancel or a closed chooser answers with an empty list. Chosen files that have no local path
  // are left out.
  static void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto& flow = *static_cast<FileFlow*>(data);
    FileDialogOutcome paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = files; item; item = item->next) {
        if (gchar* path = g_file_get_path(G_FILE(item->data))) {
          paths.emplace_back(path);
          g_free(path);
        }
      }
      g_slist_free_full(files, g_object_unref);
    }
    Service& service = *flow.service;
    // The chooser is released before the outcome is decided, because open_chooser may put a new
    // one in its place.
    g_signal_handlers_disconnect_by_data(flow.chooser, &flow);
    g_object_unref(flow.chooser);
    flow.chooser = nullptr;
    // For example, "/home/u/report" with the default "json" becomes "/home/u/report.json". If that
    // entry exists, the user is asked first; otherwise the extended name is the answer.
    if (flow.request.kind == FileDialogKind::save && paths.size() == 1) {
      std::string extension = default_extension(flow.request);
      if (!extension.empty() && !has_extension(paths.front())) {
        std::filesystem::path final_path = paths.front();
        final_path += "." + extension;
        if (entry_exists(final_path)) {
          service.ask_before_replacing(flow, paths.front(), final_path);
          // The flow stays in the list with done still unset-free; the question's response carries
          // it on.
          return;
        }
        paths.front() = final_path;
      }
    }
    service.finish(flow, std::move(paths));
  }

  // The typed name is remembered without the extension, so declining reopens the chooser at the
  // same folder with the same text.
  void ask_before_replacing(FileFlow& flow, const std::filesystem::path& typed, std::filesystem::path final_path) {
    flow.folder = typed.parent_path();
    flow.typed_name = typed.filename().string();
    // Produces a displayable name even when the file name is not valid UTF-8.
    gchar* shown = g_filename_display_basename(final_path.c_str());
    flow.question = gtk_message_dialog_new(parent_window(app_, flow.request.parent_label),
                                           GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                           "Le fichier « %s » existe déjà. Voulez-vous le remplacer ?", shown);
    g_free(shown);
    gtk_window_set_title(GTK_WINDOW(flow.question), "Remplacer le fichier ?");
    gtk_dialog_add_button(GTK_DIALOG(flow.question), "_Annuler", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(flow.question), "_Remplacer", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(flow.question), GTK_RESPONSE_CANCEL);
    // The final path lives on the question widget and is freed with it. on_replace_response reads
    // it back from there.
    g_object_set_data_full(G_OBJECT(flow.question), "qv-final-path", g_strdup(final_path.c_str()), g_free);
    g_signal_connect(flow.question, "response", G_CALLBACK(on_replace_response), &flow);
    gtk_widget_show(flow.question);
  }

  // Replacing answers the final name; declining shows the chooser again, as a save
  // dialog that stays open would, so the user can pick another name.
  static void on_replace_response(GtkDialog* question, gint response, gpointer data) {
    auto& flow = *static_cast<FileFlow*>(data);
    // Read before the widget is destroyed, because destroying it frees this string.
    std::filesystem::path final_path(static_cast<const char*>(g_object_get_data(G_OBJECT(question), "qv-final-path")));
    g_signal_handlers_disconnect_by_data(question, &flow);
    gtk_widget_destroy(GTK_WIDGET(question));
    flow.question = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
      flow.service->finish(flow, {final_path});
    } else {
      // The same flow is reused, with its request and done unchanged.
      flow.service->open_chooser(flow);
    }
  }

  static void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& flow = *static_cast<MessageFlow*>(data);
    Service& service = *flow.service;
    g_signal_handlers_disconnect_by_data(dialog, &flow);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // done is moved out before the erase destroys the flow. It is called last, so it may open new
    // dialogs without touching the erased entry.
    auto done = std::move(flow.done);
    std::erase_if(service.message_flows_, [&flow](const MessageFlow& entry) { return &entry == &flow; });
    // Only OK and Yes count as agreement. Cancel, No, or closing the box gives false.
    done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  }

  // Same order as for message boxes: take the callback, release the widgets, erase the flow, then
  // answer.
  void finish(FileFlow& flow, FileDialogOutcome paths) {
    auto done = std::move(flow.done);
    destroy_widgets(flow);
    std::erase_if(file_flows_, [&flow](const FileFlow& entry) { return &entry == &flow; });
    done(std::move(paths));
  }

  // The native chooser is destroyed and our reference from gtk_file_chooser_native_new is dropped.
  // The question widget only needs destroying.
  static void destroy_widgets(FileFlow& flow) {
    if (flow.chooser) {
      g_signal_handlers_disconnect_by_data(flow.chooser, &flow);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(flow.chooser));
      g_object_unref(flow.chooser);
      flow.chooser = nullptr;
    }
    if (flow.question) {
      g_signal_handlers_disconnect_by_data(flow.question, &flow);
      gtk_widget_destroy(flow.question);
      flow.question = nullptr;
    }
  }

  // Used only to find parent windows by label.
  AppCore& app_;
  // Lists, so that a flow stays where it is while others come and go.
  std::list<FileFlow> file_flows_;
  // A std::list, like file_flows_, so that erasing one flow leaves the others where they are.
  std::list<MessageFlow> message_flows_;
};

}  // namespace

// The returned service owns every open dialog and closes them when it is destroyed.
std::unique_ptr<ToolkitDialogs> make_toolkit_dialogs(AppCore& app) { return std::make_unique<Service>(app); }

}  // namespace qv::framework
