// Windows and messages: the window table, geometry, the focus, and
// messages sent and posted.
#include "user/wintable.h"

#include "base/errors.h"
#include "base/handles.h"
#include "base/nothrow.h"
#include "base/text.h"

#include <deque>

namespace {

struct posted_message {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Messages waiting for deliver_posted, oldest first.
std::deque<posted_message> posted;
// May still hold the handle of a closed window; GetFocus checks it before handing it out.
HWND focused = 0;

void release_window(void *payload)
{
    delete static_cast<host_window *>(payload);
}

// The window whose rectangle is asked for: null with the last-error code
// set when there is none, or no rectangle to fill.
host_window *window_for_rect(HWND window, const RECT *rect)
{
    host_window *w = existing_window(window);
    if (w != nullptr && rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return w;
}

}  // namespace

// Looks a window up without setting an error, for places where a missing window is an ordinary
// case; existing_window is the variant that sets the last-error code.
host_window *window_of(HWND window)
{
    return static_cast<host_window *>(host_handle_payload(window, HOST_HANDLE_WINDOW));
}

host_window *existing_window(HWND window)
{
    return static_cast<host_window *>(
        host_handle_payload_or_fail(window, HOST_HANDLE_WINDOW, ERROR_INVALID_WINDOW_HANDLE));
}

LONG frame_of(DWORD style)
{
    if ((style & (DS_MODALFRAME | WS_DLGFRAME | WS_THICKFRAME)) != 0)
        return DEVICE_DIALOG_FRAME;
    return (style & WS_BORDER) ? 1 : 0;
}

LONG caption_of(DWORD style)
{
    return (style & WS_CAPTION) == WS_CAPTION ? DEVICE_CAPTION_HEIGHT : 0;
}

// The screen position of a window's client area.
void client_origin(const host_window &w, LONG &x, LONG &y)
{
    x = w.rect.left;
    y = w.rect.top;
    // Only a dialog's client area is set in by frame and caption; a control's starts at its own
    // corner.
    if (w.is_dialog) {
        LONG frame = frame_of(w.style);
        x += frame;
        y += frame + caption_of(w.style);
    }
    if (w.parent != 0) {
        host_window *p = window_of(w.parent);
        if (p != nullptr) {
            LONG px = 0, py = 0;
            // Rectangles are relative to the parent's client area, so the origins add up along the
            // chain. A dialog at (10, 40) with a frame of 1 and no caption has its client origin
            // at (11, 41); a control at (5, 6) in it lands at (16, 47).
            client_origin(*p, px, py);
            x += px;
            y += py;
        }
    }
}

// Adds the parent's client origin but not the window's own frame, since the rectangle includes
// that frame.
RECT screen_rect(const host_window &w)
{
    RECT r = w.rect;
    if (w.parent != 0) {
        host_window *p = window_of(w.parent);
        if (p != nullptr) {
            LONG px = 0, py = 0;
            client_origin(*p, px, py);
            r.left += px;
            r.right += px;
            r.top += py;
            r.bottom += py;
        }
    }
    return r;
}

// The table holds a heap copy, so later changes must go through window_of and not the caller's
// `w`.
HWND new_window(const host_window &w)
{
    return host_handle_new(HOST_HANDLE_WINDOW, new host_window(w), release_window);
}

void destroy_dialog(HWND dialog)
{
    host_window *d = window_of(dialog);
    if (d == nullptr)
        return;
    // A copy of the list, so the loop does not lean on the dialog's own storage while handles are
    // closed. The dialog goes last, and `d` must not be used after that.
    std::vector<HWND> children = d->children;
    for (HWND child : children) {
        host_handle_close(child, HOST_HANDLE_WINDOW);
        if (focused == child)
            focused = 0;
    }
    host_handle_close(dialog, HOST_HANDLE_WINDOW);
    if (focused == dialog)
        focused = 0;
    // Messages posted to windows that are gone are dropped.
    std::deque<posted_message> kept;
    // Must follow the closing above, as it is the failed lookup that marks a message as stale. The
    // others keep their order.
    for (const posted_message &m : posted) {
        if (window_of(m.window) != nullptr)
            kept.push_back(m);
    }
    posted.swap(kept);
}

// The first child with the id wins when several share it; 0 for none, without an error code.
HWND child_of(const host_window &dialog, int id)
{
    for (HWND child : dialog.children) {
        host_window *c = window_of(child);
        if (c != nullptr && c->id == id)
            return child;
    }
    return 0;
}

// The stored handle as it is, unchecked, unlike GetFocus.
HWND focus_window(void)
{
    return focused;
}

// Sets the focus without checking the window or touching the last-error code, unlike SetFocus.
void restore_focus(HWND window)
{
    focused = window;
}

void deliver_posted(void)
{
    while (!posted.empty()) {
        // Copied and removed before it is sent, because the handler may post more or destroy a
        // dialog, which rebuilds the queue. Messages posted meanwhile are delivered in this same
        // loop.
        posted_message m = posted.front();
        posted.pop_front();
        // Skips a window that is gone here, where SendMessageW would set an error code.
        if (window_of(m.window) != nullptr)
            SendMessageW(m.window, m.message, m.wparam, m.lparam);
    }
}

LRESULT copy_text_out(const std::u16string &text, WPARAM room, LPARAM buffer)
{
    return static_cast<LRESULT>(host_copy_wide(reinterpret_cast<LPWSTR>(buffer), room, text));
}

std::u16string text_in(LPARAM text)
{
    LPCWSTR p = reinterpret_cast<LPCWSTR>(text);
    // A null pointer reads as an empty text.
    return p ? std::u16string(p, host_wcslen(p)) : std::u16string();
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    host_window *w = existing_window(window);
    if (w == nullptr)
        return 0;
    // A text the control cannot hold for lack of memory (EM_REPLACESEL, say)
    // leaves it as it was: 0, with ERROR_NOT_ENOUGH_MEMORY.
    LRESULT result = 0;
    if (!host_no_throw([&] {
            // The handler may destroy the window, so `w` is not used after this call.
            result = w->is_dialog ? dialog_message(window, message, wparam, lparam)
                                  : control_message(window, *w, message, wparam, lparam);
        }))
        result = 0;
    return result;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Checked now so the caller learns of a bad handle, and again at delivery, since the window
    // may go in between.
    if (existing_window(window) == nullptr)
        return FALSE;
    return host_no_throw([&] { posted.push_back(posted_message{window, message, wparam, lparam}); })
               ? TRUE
               : FALSE;
}

HWND GetFocus(void)
{
    return window_of(focused) ? focused : 0;
}

HWND SetFocus(HWND window)
{
    HWND previous = GetFocus();
    // 0 is allowed and clears the focus. A bad handle leaves the focus as it was, and its 0
    // differs from "no previous focus" only by the last-error code.
    if (window != 0 && existing_window(window) == nullptr)
        return 0;
    focused = window;
    return previous;
}

BOOL GetWindowRect(HWND window, RECT *rect)
{
    host_window *w = window_for_rect(window, rect);
    if (w == nullptr)
        return FALSE;
    *rect = screen_rect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    host_window *w = window_for_rect(window, rect);
    if (w == nullptr)
        return FALSE;
    // Frames count on both sides, the caption once: a 100 by 50 dialog with a frame of 1 and no
    // caption has a client area of 98 by 48. One smaller than its frame gives 0, not a negative
    // size.
    LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (w->is_dialog) {
        LONG frame = frame_of(w->style);
        width -= 2 * frame;
        height -= 2 * frame + caption_of(w->style);
    }
    *rect = RECT{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT *points, UINT count)
{
    // The desktop's origin is (0, 0), so it needs no lookup. Both windows are checked before a
    // point is moved, so a failure leaves the points unchanged.
    LONG fx = 0, fy = 0, tx = 0, ty = 0;
    if (from != HWND_DESKTOP) {
        host_window *f = existing_window(from);
        if (f == nullptr)
            return 0;
        client_origin(*f, fx, fy);
    }
    if (to != HWND_DESKTOP) {
        host_window *t = existing_window(to);
        if (t == nullptr)
            return 0;
        client_origin(*t, tx, ty);
    }
    LONG dx = fx - tx, dy = fy - ty;
    for (UINT i = 0; points != nullptr && i < count; i++) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // A result of 0 is a move by nothing, not a failure: the code tells the
    // two apart, as the platform sets it.
    SetLastError(ERROR_SUCCESS);
    // Horizontal move in the low half, vertical in the high: from a client origin of (16, 47) to
    // the desktop gives 0x002F0010. The mask keeps a negative horizontal move out of the high
    // half.
    return static_cast<int>((static_cast<DWORD>(dx) & 0xFFFF) | ((static_cast<DWORD>(dy) & 0xFFFF) << 16));
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    host_window *w = existing_window(window);
    if (w == nullptr)
        return FALSE;
    // Stored as edges, relative to the parent's client area if there is one: x 5 and width 20 put
    // the right edge at 25.
    w->rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

