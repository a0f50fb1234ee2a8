#pragma once

// The C interface between the host program and libApp.so. Only these plain C types cross the
// library boundary; everything on top of them is rebuilt on each side from the engine library.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GwResponder GwResponder;

// Receives the answer to a sent message. has_answer is 0 when nobody handled the channel.
typedef void (*GwReplyFn)(const uint8_t* data, size_t size, int has_answer, void* user_data);
// Receives an incoming message; the handler answers it once with GwMessengerTable::respond.
typedef void (*GwHandlerFn)(const uint8_t* data, size_t size, GwResponder* responder, void* user_data);

typedef struct GwMessengerTable {
    uint32_t struct_size;
    void* messenger;
    void (*send)(void* messenger, const char* channel_utf8, const uint8_t* data, size_t size, GwReplyFn reply,
                 void* reply_user_data);
    // A NULL handler removes the channel's handler.
    void (*set_handler)(void* messenger, const char* channel_utf8, GwHandlerFn handler, void* handler_user_data);
    // Answers an incoming message and releases its responder.
    void (*respond)(void* messenger, GwResponder* responder, const uint8_t* data, size_t size);
} GwMessengerTable;

typedef struct GwAppHost {
    uint32_t struct_size;
    const GwMessengerTable* messenger;
    // The QWidget that the application fills with its root view.
    void* content_widget;
} GwAppHost;

// Returns 0 when the application started.
typedef int (*GwAppMainFn)(const GwAppHost* host);

#define GW_APP_ENTRY_POINT "gridwright_app_main"
#define GW_APP_LIBRARY_NAME "libApp.so"

#ifdef __cplusplus
}
#endif
