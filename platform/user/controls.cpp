// The system control classes: button, edit and static.
#include "user/wintable.h"

namespace {

// A negative or too large position means the end of the text. With five characters, EM_SETSEL with
// 0 and -1 therefore selects 0 to 5.
size_t clamp_position(intptr_t value, size_t length)
{
    if (value < 0 || static_cast<size_t>(value) > length)
        return length;
    return static_cast<size_t>(value);
}

}  // namespace

// What the system classes do with a message.
LRESULT control_message(HWND window, host_window &w, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SETTEXT:
        w.text = text_in(lparam);
        // The old positions could lie past the end of the new text, so the selection goes back to
        // the start.
        w.sel_start = w.sel_end = 0;
        return TRUE;
    case WM_GETTEXT:
        return copy_text_out(w.text, wparam, lparam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w.text.size());
    default:
        break;
    }
    if (w.atom == ATOM_EDIT) {
        switch (message) {
        case EM_SETSEL: {
            intptr_t start = static_cast<intptr_t>(wparam);
            if (start == -1) {
                w.sel_start = w.sel_end;  // deselect, the caret stays
                return 0;
            }
            w.sel_start = clamp_position(start, w.text.size());
            w.sel_end = clamp_position(lparam, w.text.size());
            return 0;
        }
        case EM_GETSEL: {
            // EM_SETSEL stores its two ends unsorted, so they are put in order before use.
            size_t lo = w.sel_start < w.sel_end ? w.sel_start : w.sel_end;
            size_t hi = w.sel_start < w.sel_end ? w.sel_end : w.sel_start;
            if (wparam != 0)
                *reinterpret_cast<DWORD *>(wparam) = static_cast<DWORD>(lo);
            if (lparam != 0)
                *reinterpret_cast<DWORD *>(lparam) = static_cast<DWORD>(hi);
            // Positions 3 and 7 return 0x00070003. Positions above 65535 come out whole only
            // through the two pointers.
            return static_cast<LRESULT>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16));
        }
        case EM_REPLACESEL: {
            size_t lo = w.sel_start < w.sel_end ? w.sel_start : w.sel_end;
            size_t hi = w.sel_start < w.sel_end ? w.sel_end : w.sel_start;
            std::u16string insert = text_in(lparam);
            // An empty selection makes this a plain insertion at the caret. Replacing 1 to 3 of
            // "hello" with "XY" gives "hXYlo" and puts the caret at 3.
            w.text.replace(lo, hi - lo, insert);
            w.sel_start = w.sel_end = lo + insert.size();
            return 0;
        }
        case EM_SETREADONLY:
            if (wparam)
                w.style |= ES_READONLY;
            else
                w.style &= ~static_cast<DWORD>(ES_READONLY);
            return TRUE;
        default:
            return 0;
        }
    }
    if (w.atom == ATOM_BUTTON && message == BM_CLICK) {
        // The parent's procedure runs inside this send, so everything needed from `w` is read
        // first and `w` is not touched afterwards.
        HWND parent = w.parent;
        WPARAM command = MAKEWPARAM(w.id, BN_CLICKED);
        return SendMessageW(parent, WM_COMMAND, command, static_cast<LPARAM>(window));
    }
    return 0;
}

