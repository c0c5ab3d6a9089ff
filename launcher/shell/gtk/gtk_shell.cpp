// The window shell on GTK 3 and WebKitGTK: one frameless window holding one web view.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/log.h"
#include "shell/page_assets.h"
#include "shell/shell.h"
#include "shell/window_edges.h"

namespace zv::shell {
namespace {

constexpr const char* kScheme = "zv";
constexpr const char* kStartURL = "zv://app/index.html";
constexpr const char* kPageOrigin = "zv://app/";

// A button press in root window coordinates, with the server time that GTK wants when the window
// manager takes over a drag. Button 0 means no press is held.
struct Press {
  guint button = 0;
  int xRoot = 0;
  int yRoot = 0;
  guint32 time = 0;
};

// Holds one reference to each of the four GObjects below and hands itself to their signals as a
// bare pointer, so it must not move or go away while they can still call back. Events come in
// through the static handlers, which cast that pointer back.
class GtkShell final : public WindowShell {
 public:
  // destroyImpl clears each pointer it releases, so running it here after an earlier call does
  // nothing more.
  ~GtkShell() override { destroyImpl(); }

 protected:
  Status createImpl() override;
  // Blocks until quitImpl ends the loop; callbacks, dispatched functions and dialog answers all
  // run inside it.
  void runLoopImpl() override { gtk_main(); }
  void destroyImpl() override;
  void dispatchImpl(std::function<void()> fn, bool idle) override;
  void evalImpl(std::string script, std::function<void()> done) override;
  void messageDialogImpl(const MessageDialog& dialog, Answer answer) override;
  void fileDialogImpl(const std::string& title, const std::vector<FileFilter>& filters, bool folder,
                      Answer answer) override;
  void moveDragImpl() override;
  void minimiseImpl() override { gtk_window_iconify(GTK_WINDOW(window_)); }
  void unminimiseImpl() override { gtk_window_deiconify(GTK_WINDOW(window_)); }
  void showImpl() override {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }
  void quitImpl() override;
  void openURLImpl(const std::string& url) override;

 private:
  // The handlers are static because GObject calls plain C functions; the last argument carries the
  // shell.
  static void serveAsset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  std::optional<GdkWindowEdge> edgeAt(double x, double y) const;
  bool fromOwnPage() const;

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  // True from the end of createImpl until the first quit or destroy, so that gtk_main_quit is
  // called at most once.
  bool looping_ = false;
  // Set by onButtonPress and used up by moveDragImpl.
  Press lastPress_;
  // True while onMotion has a resize cursor set, so it knows when there is one to take back.
  bool edgeCursor_ = false;
};

// ---- Window and view ----

Status GtkShell::createImpl() {
  // Unlike gtk_init, which ends the process without a display, this returns and lets the caller
  // report the failure.
  if (!gtk_init_check(nullptr, nullptr)) return failf("cannot open the display");
  const WindowOptions& opt = options();

  // The scheme has to be registered before the view loads kStartURL, or WebKit would not know how
  // to answer it.
  context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context_, kScheme, &GtkShell::serveAsset, this, nullptr);
  // The page fetches from its community server over http(s): its own scheme stays non-secure
  // (no mixed-content block) and takes part in CORS.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context_), kScheme);
  if (opt.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::onAutomationStarted),
                     this);
  }

  content_ = webkit_user_content_manager_new();
  // The name appears to scripts as window.webkit.messageHandlers.zv and must match the detail
  // after "::" in the signal below.
  webkit_user_content_manager_register_script_message_handler(content_, "zv");
  g_signal_connect(content_, "script-message-received::zv", G_CALLBACK(&GtkShell::onScriptMessage),
                   this);
  const std::string bridge = bridgeScript();
  // Injected at document start, the bridge exists before the page's own scripts run; frames inside
  // the page do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The content manager keeps its own reference to the script.
  webkit_user_script_unref(script);

  // The context, the content manager and the automation flag can only be set at construction,
  // hence g_object_new with properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_,
                                       "is-controlled-by-automation", opt.automation, nullptr));
  // A new widget has a floating reference that the first container would take. Sinking it makes it
  // the shell's own, so view_ stays valid until destroyImpl even after the window has dropped the
  // view.
  g_object_ref_sink(view_);
  // Compositing on the GPU costs the web process a GL context and its buffers (a third of
  // the window's memory) and slows the first paint; a launcher page animates too little
  // to need it.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // GdkRGBA wants 0 to 1 where the options count to 255: a channel of 51 becomes 0.2. Dividing by
  // 255.0 keeps the fraction that integer division would lose.
  const GdkRGBA background{opt.background.r / 255.0, opt.background.g / 255.0,
                           opt.background.b / 255.0, opt.background.a / 255.0};
  webkit_web_view_set_background_color(view_, &background);
  // Sent when the page calls window.close(); it ends the loop just as the window's close button
  // does.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<GtkShell*>(self)->quitImpl();
                   }),
                   this);
  // GTK delivers only the events in a widget's mask, and edge resizing needs both motion and
  // presses. The call adds to the mask, so what WebKit asked for stays.
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::onDecidePolicy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkShell::onButtonPress), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&GtkShell::onMotion), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), opt.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), opt.width, opt.height);
  GdkGeometry hints{};
  hints.min_width = opt.minWidth;
  hints.min_height = opt.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window_), opt.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), !opt.frameless);
  // The window shows the page's own colour from the first frame, before the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  // In CSS the colour channels stay at 0 to 255 and only alpha is scaled to 0 to 1, so an opaque
  // 255 is written as 1.
  const std::string rule =
      fmt::format("window {{ background-color: rgba({},{},{},{}); }}", opt.background.r,
                  opt.background.g, opt.background.b, opt.background.a / 255.0);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  // The provider is attached to this one widget's style context, so the dialogs keep the desktop
  // theme.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // TRUE stops GTK's default handler, which would destroy the window at once. Here closing only
  // ends the loop, and destroyImpl takes the window down.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                     static_cast<GtkShell*>(self)->quitImpl();
                     return TRUE;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Loading starts after all handlers and the bridge script are in place, so the first navigation
  // already passes through them.
  webkit_web_view_load_uri(view_, kStartURL);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  looping_ = true;
  return {};
}

// Clears looping_ first, so a close signal during teardown cannot quit a loop. The window goes
// before the view because destroying it releases the container's hold on the view; the shell's own
// references keep each pointer valid until its unref.
void GtkShell::destroyImpl() {
  looping_ = false;
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    window_ = nullptr;
  }
  if (view_) {
    g_object_unref(view_);
    view_ = nullptr;
  }
  if (content_) {
    g_object_unref(content_);
    content_ = nullptr;
  }
  if (context_) {
    g_object_unref(context_);
    context_ = nullptr;
  }
}

// Reached from the window's close button, from the page and through the base class; calls after
// the first return early.
void GtkShell::quitImpl() {
  if (!looping_) return;
  looping_ = false;
  gtk_main_quit();
}

// Runs fn once on the thread of the main loop, and may be called from other threads because GLib
// locks its source list. The function is moved to the heap, as it has to outlive this call. GLib
// runs lower numbers first: default is 0, idle is 200, so idle work waits behind input and
// redrawing.
void GtkShell::dispatchImpl(std::function<void()> fn, bool idle) {
  g_idle_add_full(
      idle ? G_PRIORITY_DEFAULT_IDLE : G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removes the source after one run; the destroy callback below then deletes the function,
        // as it also would if the source were dropped before running.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(fn)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Starts the script and returns; done runs later from the main loop, whether the script succeeded
// or failed. Without a view, neither runs.
void GtkShell::evalImpl(std::string script, std::function<void()> done) {
  if (!view_) return;
  struct Pending {
    WebKitWebView* view;
    std::function<void()> done;
  };
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back from the raw pointer, so the record is freed on leaving the
        // callback.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        // The finish call yields either a value or an error; the script's result is not used, so
        // both are simply released.
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);  // a page that is gone or not loaded yet drops it
        pending->done();
      },
      new Pending{view_, std::move(done)});
}

// ---- The embedded page ----

void GtkShell::serveAsset(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // The request gives only the path, so kStartURL is looked up as "/index.html". A path without an
  // asset is answered through the status in the same response.
  const PageResponse answer =
      pageResponse(shell->options().assets, webkit_uri_scheme_request_get_path(request));
  // With no destroy function the stream neither copies nor frees the bytes, so they must stay in
  // place until WebKit has read them.
  GInputStream* stream = g_memory_input_stream_new_from_data(
      answer.body.data(), static_cast<gssize>(answer.body.size()), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  // The temporary string supplies the terminating null and lives until the call ends.
  webkit_uri_scheme_response_set_status(response, answer.status,
                                        std::string(answer.reason).c_str());
  const std::string mime(answer.mimeType);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Cache-Control", std::string(kPageCacheControl).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Finishing the request leaves WebKit with its own references, so the ones made here are
  // dropped.
  g_object_unref(response);
  g_object_unref(stream);
}

// The view stays on the launcher's page: a link or a script that leads elsewhere, or asks for
// a new window, is refused, and a web address goes to the system browser instead.
gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
  // A response decision is not a navigation decision, and the cast below would be invalid for it.
  // FALSE leaves the choice to WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // True means the view may follow the link itself, so WebKit goes on. Otherwise the decision is
  // ignored and TRUE tells WebKit it has been dealt with.
  if (static_cast<GtkShell*>(self)->followNavigation(target, kPageOrigin, newWindow)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the launcher's own page may call the bound methods; a page that reached the view some
// other way gets no answer.
bool GtkShell::fromOwnPage() const {
  // The address is null until something has been loaded, which counts as a foreign page.
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && g_str_has_prefix(uri, kPageOrigin);
}

void GtkShell::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                               gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  if (!shell->fromOwnPage()) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The bridge talks in strings; a number or an object posted to the handler is dropped instead of
  // converted.
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  // The text belongs to this function and is freed as soon as onPageMessage returns.
  shell->onPageMessage(text);
  g_free(text);
}

// ---- Moving and resizing a window without a frame ----

std::optional<GdkWindowEdge> GtkShell::edgeAt(double x, double y) const {
  // With a frame, the window manager offers the resize edges itself; a window of fixed size has
  // none.
  if (!options().frameless || !options().resizable) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // There is no GdkWindow before the widget is realized, and a maximized or full-screen window has
  // no edge to drag.
  if (!gdk ||
      (gdk_window_get_state(gdk) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    return std::nullopt;
  }
  // GTK counts in the display's logical pixels, already scaled to its density.
  const WindowEdge edge = resizeEdgeAt(
      static_cast<int>(x), static_cast<int>(y), gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
      gtk_widget_get_allocated_height(GTK_WIDGET(view_)), kResizeBand);
  static constexpr std::pair<WindowEdge, GdkWindowEdge> kEdges[] = {
      {WindowEdge::TopLeft, GDK_WINDOW_EDGE_NORTH_WEST},
      {WindowEdge::Top, GDK_WINDOW_EDGE_NORTH},
      {WindowEdge::TopRight, GDK_WINDOW_EDGE_NORTH_EAST},
      {WindowEdge::Left, GDK_WINDOW_EDGE_WEST},
      {WindowEdge::Right, GDK_WINDOW_EDGE_EAST},
      {WindowEdge::BottomLeft, GDK_WINDOW_EDGE_SOUTH_WEST},
      {WindowEdge::Bottom, GDK_WINDOW_EDGE_SOUTH},
      {WindowEdge::BottomRight, GDK_WINDOW_EDGE_SOUTH_EAST}};
  // An edge that is not in the table, as for a point inside the page, falls through to nullopt.
  for (const auto& [neutral, gdkEdge] : kEdges) {
    if (neutral == edge) return gdkEdge;
  }
  return std::nullopt;
}

gboolean GtkShell::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  // GTK sends a double click as an extra event of another type; only plain presses of the primary
  // button count.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // Kept before the edge test and in root coordinates, because the move may start later, when the
  // page asks for it through moveDragImpl.
  shell->lastPress_ = {event->button, static_cast<int>(event->x_root),
                       static_cast<int>(event->y_root), event->time};
  if (auto edge = shell->edgeAt(event->x, event->y)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(shell->window_), *edge,
                                 static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
    // TRUE keeps the press from the page, so an element under the resize band is not clicked as
    // well. Elsewhere FALSE lets the page see the press and decide whether it was on its header.
    return TRUE;
  }
  return FALSE;
}

// Shows the resize cursor for the same edges that onButtonPress would drag, since both ask edgeAt.
// It always returns FALSE, so the page still gets its hover events.
gboolean GtkShell::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
  auto* shell = static_cast<GtkShell*>(self);
  static constexpr std::pair<GdkWindowEdge, const char*> kCursors[] = {
      {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize"}, {GDK_WINDOW_EDGE_NORTH, "n-resize"},
      {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize"}, {GDK_WINDOW_EDGE_WEST, "w-resize"},
      {GDK_WINDOW_EDGE_EAST, "e-resize"},        {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize"},
      {GDK_WINDOW_EDGE_SOUTH, "s-resize"},       {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize"}};
  GdkWindow* gdk = gtk_widget_get_window(widget);
  const auto edge = shell->edgeAt(event->x, event->y);
  if (edge) {
    for (const auto& [e, name] : kCursors) {
      if (e != *edge) continue;
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), name);
      gdk_window_set_cursor(gdk, cursor);
      // The window holds its own reference to the cursor. A theme without that name yields null,
      // which sets the inherited cursor.
      if (cursor) g_object_unref(cursor);
    }
    shell->edgeCursor_ = true;
  } else if (shell->edgeCursor_) {
    // Reset only once on leaving the band; doing so at each motion would wipe out the cursors
    // WebKit sets for links and text.
    gdk_window_set_cursor(gdk, nullptr);
    shell->edgeCursor_ = false;
  }
  return FALSE;
}

// The page saw a press on its header: move the window from that press.
void GtkShell::moveDragImpl() {
  // Without a recorded press there is no button or time to hand to the window manager.
  if (lastPress_.button == 0) return;
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(lastPress_.button),
                             lastPress_.xRoot, lastPress_.yRoot, lastPress_.time);
  // One press starts at most one move: a second request before the next press finds button 0 and
  // returns.
  lastPress_ = {};
}

// ---- Dialogs ----

void GtkShell::messageDialogImpl(const MessageDialog& dialog, Answer answer) {
  static constexpr std::pair<DialogKind, GtkMessageType> kTypes[] = {
      {DialogKind::Info, GTK_MESSAGE_INFO},
      {DialogKind::Warning, GTK_MESSAGE_WARNING},
      {DialogKind::Error, GTK_MESSAGE_ERROR},
      {DialogKind::Question, GTK_MESSAGE_QUESTION}};
  // Stays at Info for a kind that is not in the table.
  GtkMessageType type = GTK_MESSAGE_INFO;
  for (const auto& [kind, t] : kTypes) {
    if (kind == dialog.kind) type = t;
  }
  // The message goes through "%s" so that a percent sign in it, as in "50% done", is not read as a
  // format.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(window_),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      dialog.buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
  std::vector<std::string> labels = dialog.buttons;
  if (labels.empty()) {
    // GTK adds its own OK button in this case; the label gives the response handler a text to
    // answer with.
    labels.push_back("OK");
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  for (size_t i = 0; i < dialog.buttons.size(); ++i) {
    // The index serves as the response id, so pressing the second button sends 1 and the handler
    // answers with labels[1].
    gtk_dialog_add_button(GTK_DIALOG(box), dialog.buttons[i].c_str(), static_cast<gint>(i));
    if (dialog.buttons[i] == dialog.defaultButton) {
      gtk_dialog_set_default_response(GTK_DIALOG(box), static_cast<gint>(i));
    }
  }
  // The dialog outlives this function, so what its answer needs is kept on the heap until the
  // signal handler is disconnected.
  struct State {
    std::vector<std::string> labels;
    std::string cancel;
    Answer answer;
  };
  auto* state = new State{std::move(labels), dialog.cancelButton, std::move(answer)};
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* s = static_cast<State*>(data);
        // The stock OK button sends -5, which becomes index 0, the "OK" label. GTK's own ids are
        // all negative and cannot clash with the indexes.
        if (response == GTK_RESPONSE_OK) response = 0;
        // Closing the window or pressing Escape sends a negative id, which ends in the cancel
        // label or, without one, in an error.
        if (response >= 0 && static_cast<size_t>(response) < s->labels.size()) {
          s->answer(s->labels[static_cast<size_t>(response)]);
        } else if (!s->cancel.empty()) {
          s->answer(s->cancel);
        } else {
          s->answer(failf("the dialog was closed without an answer"));
        }
        // Destroying the dialog also disconnects this handler and so deletes the state; the answer
        // therefore has to come first.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      state, +[](gpointer data, GClosure*) { delete static_cast<State*>(data); },
      static_cast<GConnectFlags>(0));
  // Returns at once; the answer arrives later through the signal.
  gtk_widget_show(box);
}

void GtkShell::fileDialogImpl(const std::string& title, const std::vector<FileFilter>& filters,
                              bool folder, Answer answer) {
  // A native chooser is a plain GObject and not a widget: nothing else owns it, so this reference
  // must last until the response handler drops it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(window_),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open",
      "_Cancel");
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& pattern : f.patterns)
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
  }
  auto* pending = new Answer(std::move(answer));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        // Stays empty when the user cancels, or when the choice has no local path and GTK returns
        // null; the answer gets the empty string in both cases.
        std::string path;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
            path = name;
            g_free(name);
          }
        }
        (*static_cast<Answer*>(data))(path);
        // Drops the reference from creation, and with it the handler and the heap-held Answer, so
        // nothing may use them afterwards.
        g_object_unref(d);
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// ---- The system browser ----

void GtkShell::openURLImpl(const std::string& url) {
  // A failure is only logged; the caller is not told.
  GError* error = nullptr;
  // GIO hands the address to the desktop's handler directly; no shell reads it.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    logf("Could not open URL {}: {}", url, error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
}

// ---- WebDriver ----

void GtkShell::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                   gpointer self) {
  // Names the application to the WebDriver client that opened the session.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "zv-launcher");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     // The driver gets the launcher's existing view instead of a new one. view_ is
                     // read when the signal fires, so it does not matter that the context's
                     // handler was connected before the view existed.
                     return static_cast<GtkShell*>(data)->view_;
                   }),
                   self);
}

}  // namespace

// The one way to reach GtkShell from outside this anonymous namespace; no GTK call is made until
// createImpl runs.
std::unique_ptr<WindowShell> makeWindowShell() { return std::make_unique<GtkShell>(); }

}  // namespace zv::shell
