/*
 * Translates the GError of a failed load or script evaluation into a WebError with a domain, a
 * code and a description. A GError code has meaning only within its own error domain, so the load
 * path matches the domain first and reads the code second, with the network and socket tables kept
 * in helpers. Both entry points start from a complete default result and refine it, so a null or
 * unrecognised error still gives a filled-in WebError.
 */
#include "web/EngineErrors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace web {

namespace {

int networkCode(int code) {
    switch (code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return WebError::cancelled;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return WebError::unsupportedUrl;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return WebError::fileDoesNotExist;
        default:
            return WebError::unknown;
    }
}

// Several socket failures share one code: a refused connection, an unreachable host and the listed
// proxy failures all become cannotConnectToHost. A cancelled operation gives the same code here as
// in networkCode, so a caller tests for one value whichever layer reported it.
int ioCode(int code) {
    switch (code) {
        case G_IO_ERROR_CANCELLED:
            return WebError::cancelled;
        case G_IO_ERROR_TIMED_OUT:
            return WebError::timedOut;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NEED_AUTH:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
            return WebError::cannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return WebError::notConnectedToInternet;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return WebError::cannotFindHost;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return WebError::networkConnectionLost;
        case G_IO_ERROR_NOT_SUPPORTED:
            return WebError::unsupportedUrl;
        default:
            return WebError::unknown;
    }
}

}  // namespace

WebError loadError(const GError* error, const std::string& failingUrl) {
    WebError result{WebError::urlErrorDomain, WebError::unknown, "", failingUrl};
    if (!error) return result;
    result.description = error->message ? error->message : "";
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        result.code = networkCode(error->code);
    } else if (error->domain == WEBKIT_POLICY_ERROR) {
        // Policy errors belong to the WebKit domain unless a case below moves them back. Domain
        // and code have to change together, because a code is read within its domain.
        result.domain = WebError::webKitErrorDomain;
        switch (error->code) {
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE:
                result.code = WebError::cannotShowMimeType;
                break;
            case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI:
                // A scheme the engine does not load, as the platform reports it.
                result.domain = WebError::urlErrorDomain;
                result.code = WebError::unsupportedUrl;
                break;
            case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT:
                result.domain = WebError::urlErrorDomain;
                result.code = WebError::cannotConnectToHost;
                break;
            default:
                result.code = WebError::frameLoadInterruptedByPolicyChange;
                break;
        }
    } else if (error->domain == G_TLS_ERROR || error->domain == g_quark_try_string("g-tls-error-quark")) {
        // Only a bad certificate is told apart; a failed handshake or another TLS error becomes
        // secureConnectionFailed.
        result.code = error->code == G_TLS_ERROR_BAD_CERTIFICATE ? WebError::serverCertificateUntrusted
                                                                 : WebError::secureConnectionFailed;
    } else if (error->domain == G_RESOLVER_ERROR) {
        // A temporary resolver failure counts as being offline (-1009); other resolver errors,
        // such as an unknown name, give -1003.
        result.code = error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? WebError::notConnectedToInternet
                                                                        : WebError::cannotFindHost;
    } else if (error->domain == G_IO_ERROR) {
        result.code = ioCode(error->code);
    }
    return result;
}

WebError javaScriptError(const GError* error) {
    WebError result{WebError::javaScriptErrorDomain, WebError::javaScriptExceptionOccurred, "", ""};
    if (!error) return result;
    result.description = error->message ? error->message : "";
    // Within the script domain, a code other than a failed script means the evaluation's result or
    // parameters were the problem, not a thrown exception.
    if (error->domain == WEBKIT_JAVASCRIPT_ERROR && error->code != WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) {
        result.code = WebError::javaScriptResultTypeIsUnsupported;
    }
    return result;
}

}  // namespace web
