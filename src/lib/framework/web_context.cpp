// The web context shared by the application's web views: where web storage lives, the
// application's URI scheme and, for tests, WebDriver automation and their network.
#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <string>

#include "framework/app_core.hpp"
#include "framework/asset_protocol.hpp"

namespace qv::framework {
namespace {

struct SchemeOwner {
  std::shared_ptr<AppCore> app;
};

AssetResponse resolve_safely(const AssetResolver& resolver, const std::string& uri) {
  try {
    return resolver(uri);
  } catch (const std::exception& error) {
    return {500, "text/plain; charset=utf-8", std::string("erreur interne : ") + error.what(), {}};
  } catch (...) {
    return {500, "text/plain; charset=utf-8", "erreur interne", {}};
  }
}

void finish_request(WebKitURISchemeRequest* request, AssetResponse answer) {
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The type goes into the headers as well: the loader reads it from the response, but
  // the page's fetch and Blob only see what the headers say.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.content_type.empty()) soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Each request is resolved on a worker (decompression takes time) and finished back
// on the main thread, which alone talks to WebKit. Without a worker to be had, it is
// resolved here rather than left unanswered.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const std::shared_ptr<AppCore>& app = static_cast<SchemeOwner*>(data)->app;
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  g_object_ref(request);
  auto spawned = app->workers.spawn([app, request, uri]() {
    AssetResponse answer = resolve_safely(app->context.assets, uri);
    app->post([request, answer = std::move(answer)]() mutable {
      finish_request(request, std::move(answer));
      g_object_unref(request);
    });
  });
  if (!spawned) {
    finish_request(request, resolve_safely(app->context.assets, uri));
    g_object_unref(request);
  }
}

GtkWidget* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<AppCore*>(data);
  auto main = app->find_window("main");
  if (!main && !app->windows.empty()) main = app->windows.front();
  return main && main->view ? GTK_WIDGET(main->view) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// The end-to-end tests' traffic: everything through their proxy (which answers for the
// real host names), and their server certificate accepted for its host, so the shipped
// page and policy reach a stand-in. Only ever set with automation (Builder).
void apply_test_network(const TestNetwork& network, WebKitWebsiteDataManager* manager, WebKitWebContext* context) {
  if (!network.proxy_uri.empty()) {
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(network.proxy_uri.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  if (!network.certificate_file.empty() && !network.certificate_host.empty()) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(network.certificate_file.c_str(), &error);
    if (certificate == nullptr) {
      g_printerr("[tests] certificat %s illisible : %s\n", network.certificate_file.c_str(), error ? error->message : "?");
      if (error) g_error_free(error);
      return;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, network.certificate_host.c_str());
    g_object_unref(certificate);
  }
}

}  // namespace

Result<WebKitWebContext*> AppCore::make_web_context(bool ephemeral) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (ephemeral) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    const std::string& identifier = context.configuration.identity.identifier;
    gchar* data_folder = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
    gchar* cache_folder = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                       data_folder, "base-cache-directory", cache_folder, nullptr));
    g_free(data_folder);
    g_free(cache_folder);
  }
  WebKitWebContext* created = webkit_web_context_new_with_website_data_manager(manager);
  if (automation) apply_test_network(test_network, manager, created);
  g_object_unref(manager);

  webkit_web_context_register_uri_scheme(
      created, kAppScheme, on_scheme_request, new SchemeOwner{shared_from_this()},
      [](gpointer data) { delete static_cast<SchemeOwner*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(created);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  if (automation && !ephemeral) {
    webkit_web_context_set_automation_allowed(created, TRUE);
    g_signal_connect(created, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return created;
}

}  // namespace qv::framework
