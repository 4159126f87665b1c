/* The whole binary contract between qhservice and a plug-in library.
 *
 * A plug-in is a shared library in plugins/<name>/ that answers every request
 * under the top-level path segment /<name>/ (spelled exactly as the folder).
 * This header is plain C so that a plug-in can be written without any of the
 * server's C++ headers; the host and every plug-in are built against this one
 * definition. plugins/example/ is a complete plug-in written from it alone.
 *
 * Loading:
 * - The folder's settings.plugin.txt names the library in its
 *   {record=server} record: {plugindll=lib<name>.so}, a plain file name
 *   inside the folder (anything else is not loaded). Libraries are loaded at
 *   start, in folder order, unless the server runs with -p.
 * - The library is opened with dlopen(RTLD_NOW | RTLD_LOCAL): its static
 *   constructors run then, before the host has looked at anything. Then the
 *   host calls qh_plugin_contract_version(), which must return
 *   QH_PLUGIN_CONTRACT_VERSION (any other value, or a missing export, and the
 *   library is closed again without another call), then
 *   register_plugin(library_path), which must return a value >= 0 (a negative
 *   value, or an exception, and the library is unloaded: unregister_plugin is
 *   called, then dlclose). unregister_plugin(library_path, 0) is called once
 *   when the server stops, after the listeners have closed.
 *
 * Calls:
 * - Every entry point is called on the server's request thread, one call at a
 *   time, never two at once (not even from two plug-ins): a plug-in needs no
 *   locks of its own, and must not block, since every other client waits
 *   while it runs. Work that takes long belongs on a thread of the plug-in's
 *   own, whose results a later call picks up.
 * - The `reserved` and `server` arguments are NULL; unregister_plugin's
 *   `reserved` is 0.
 * - Every text travels with its length (a posted body may hold NUL bytes);
 *   texts that the host hands in are also NUL-terminated for convenience.
 * - Nothing the host lends (request view, tables, streams) may be kept after
 *   the call returns.
 * - No C++ exception may leave a plug-in: an entry point that fails returns
 *   QH_PLUGIN_FAILED and the host answers the not-found page (the host
 *   catches one that escapes all the same, and treats it as a failure).
 * - A request reaches the plug-in only once the folder's access rule (the
 *   settings' page records and {profile=security}) has let it in.
 *
 * What the host takes back:
 * - user_record: on entry, the record of the signed-in user (the host has
 *   checked the password: a non-empty record whose {user=} is the request's
 *   user_name is the proof of sign-in), empty for anybody else. A plug-in may
 *   change it; when the call succeeds and the record differs, it replaces the
 *   stored record of the user it names, on these terms: only the signed-in
 *   user's own record is taken (a record naming anybody else, or one returned
 *   for a visitor, is dropped), and its user, password, groups and enabled
 *   fields keep their stored values whatever the plug-in wrote.
 * - document_path (GET, status QH_SEND_DOC): a full file name, which must lie
 *   inside the plug-in's own folder, a published folder (the records of the
 *   virtual_folders table), or the program folder's usr/ or msg/, written
 *   without "..". Any other name is answered as not found; symbolic links are
 *   followed only while they stay inside that folder. A .htt file is run as a
 *   template. A name that is missing but asks for a thumbnail of a picture
 *   beside it (picture.jpg.xix.jpg, .x32.jpg, .x64.jpg: 100, 300 or 600
 *   pixels wide) is made by the host from that picture, off the request
 *   thread, and the 100-pixel size is stored under that name; a plug-in never
 *   scales pictures itself.
 * - The answer stream (status QH_WILL_SEND_MYSELF): the complete HTTP answer
 *   (status line, header lines, empty line, body), sent as written; the
 *   connection closes after it, since its length is not checked.
 * - send_text is buffered, not sent at once: on GET its bytes go out ahead of
 *   the answer stream when the status is QH_WILL_SEND_MYSELF and are dropped
 *   for any other status; on POST the buffered bytes and the answer stream
 *   together are the answer whenever either holds any.
 */
#ifndef QUILLHAVEN_PLUGIN_H
#define QUILLHAVEN_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the layout or meaning of anything below changes. */
#define QH_PLUGIN_CONTRACT_VERSION 1u

/* Size of the user record buffer and of the document-path buffer, each
 * including the terminating NUL. */
#define QH_PLUGIN_BUFFER_SIZE 1024

/* What an entry point returns. */
#define QH_PLUGIN_OK 0
#define QH_PLUGIN_FAILED 1

/* Answer status: what the host does after the call. The values are shared
 * with the host's own request handling; plug-ins use 0, 2, 3, 5 and 6. */
typedef uint8_t qh_answer_status;
enum {
  QH_SEND_DOC = 0,          /* GET: serve the file named in the document-path buffer */
  QH_SEND_STREAM = 1,       /* not used by plug-ins */
  QH_WILL_SEND_MYSELF = 2,  /* the answer stream (when not empty) is the answer */
  QH_NOT_FOUND = 3,         /* the not-found page */
  QH_ACCEPT_DATA = 4,       /* not used by plug-ins */
  QH_NOT_AUTHORISED = 5,    /* 401 with the Basic authentication challenge */
  QH_FORBIDDEN = 6,         /* the 403 answer */
  QH_NOT_AUTHORISED_LOGIN = 7 /* not used by plug-ins */
};

/* A text lent by the host: length bytes at data, followed by a NUL. */
typedef struct qh_text {
  const char* data;
  size_t length;
} qh_text;

/* One record table lent read-only for the call: one record (line) per text. */
typedef struct qh_table {
  const qh_text* records;
  size_t count;
} qh_table;

/* The table block, always in this order. */
typedef struct qh_table_block {
  qh_table language;         /* captions by name */
  qh_table style_sheet;      /* records by section: colours and font tags */
  qh_table users;            /* the user table */
  qh_table virtual_folders;  /* the published folders */
} qh_table_block;

/* Writes bytes to the client or to a stream; returns 0 on success. */
typedef int (*qh_write_function)(void* context, const char* data, size_t length);

/* The answer stream: a plug-in that answers itself writes the complete HTTP
 * answer (status line, header lines, empty line, body) through write. */
typedef struct qh_answer_stream {
  void* context;
  qh_write_function write;
} qh_answer_stream;

/* The read-only view of the current request, valid during the call only. */
typedef struct qh_plugin_request {
  uint32_t contract_version;  /* QH_PLUGIN_CONTRACT_VERSION of the host */
  qh_text method;        /* GET, HEAD or POST */
  qh_text peer_address;  /* the client's address (dotted-decimal for IPv4) */
  qh_text referer;       /* empty when absent */
  qh_text version;       /* HTTP/1.0 or HTTP/1.1: begins the answer's status line */
  qh_text path;          /* the cleaned path, e.g. /mobilemsg/plist.0-8 */
  qh_text params;        /* the query after '?', still URL-encoded */
  qh_text document;      /* the local file the path maps to (program folder + plugins/...) */
  qh_text user_name;     /* Basic credentials as sent; signed in only when user_record names them */
  qh_text password;
  qh_text program_folder; /* the program folder, with a trailing '/' */
  int mobile;            /* nonzero for an XHTML mobile browser */
  qh_text posted;        /* POST only: the body (NUL-terminated, may hold NULs) */
  /* Adds raw bytes ahead of the answer stream; buffered, see send_text above. */
  void* send_context;
  qh_write_function send_text;
} qh_plugin_request;

/* The exports, by these exact names. Declared visible here so that a plug-in
 * built with hidden visibility still exports exactly these. */
#if defined(__GNUC__)
#define QH_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QH_PLUGIN_EXPORT
#endif

QH_PLUGIN_EXPORT uint32_t qh_plugin_contract_version(void);
QH_PLUGIN_EXPORT int32_t register_plugin(const char* library_path);
QH_PLUGIN_EXPORT void unregister_plugin(const char* library_path, int32_t reserved);

/* GET and HEAD. user_record and document_path each point to
 * QH_PLUGIN_BUFFER_SIZE bytes (what is written is cut to fit, NUL included);
 * on entry status is QH_SEND_DOC, user_record holds the signed-in user's
 * record (or is empty) and document_path is empty. Returns QH_PLUGIN_OK or
 * QH_PLUGIN_FAILED. */
QH_PLUGIN_EXPORT int GetDocument2(void* reserved, const char* library_path, void* server,
                 const qh_table_block* const* tables, qh_answer_stream* answer,
                 char* user_record, char* document_path, qh_answer_status* status,
                 const qh_plugin_request* request);

/* POST, after the whole body arrived; on entry status is QH_WILL_SEND_MYSELF. */
QH_PLUGIN_EXPORT int PostDocument2(void* reserved, const char* library_path, void* server,
                  const qh_table_block* const* tables, qh_answer_stream* answer,
                  char* user_record, qh_answer_status* status,
                  const qh_plugin_request* request);

/* The earlier form, used only when the newer export is missing: no tables, no
 * document path, and the user record is lent read-only (nothing is taken back). */
QH_PLUGIN_EXPORT int GetDocument(void* reserved, const char* library_path, void* server,
                qh_answer_stream* answer, const char* user_record, qh_answer_status* status,
                const qh_plugin_request* request);
QH_PLUGIN_EXPORT int PostDocument(void* reserved, const char* library_path, void* server,
                 qh_answer_stream* answer, const char* user_record, qh_answer_status* status,
                 const qh_plugin_request* request);

/* Pointer types for the host's dlsym lookups. */
typedef uint32_t (*qh_contract_version_fn)(void);
typedef int32_t (*qh_register_fn)(const char*);
typedef void (*qh_unregister_fn)(const char*, int32_t);
typedef int (*qh_get_document2_fn)(void*, const char*, void*, const qh_table_block* const*,
                                   qh_answer_stream*, char*, char*, qh_answer_status*,
                                   const qh_plugin_request*);
typedef int (*qh_post_document2_fn)(void*, const char*, void*, const qh_table_block* const*,
                                    qh_answer_stream*, char*, qh_answer_status*,
                                    const qh_plugin_request*);
typedef int (*qh_get_document_fn)(void*, const char*, void*, qh_answer_stream*, const char*,
                                  qh_answer_status*, const qh_plugin_request*);
typedef int (*qh_post_document_fn)(void*, const char*, void*, qh_answer_stream*, const char*,
                                   qh_answer_status*, const qh_plugin_request*);

#ifdef __cplusplus
}
#endif

#endif /* QUILLHAVEN_PLUGIN_H */
