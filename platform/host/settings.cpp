// The settings, each parsed here by one of three readers: a word of a
// list, a bounded whole number, a text (settings.h).
#include "host/settings.h"

#include "host/warning.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value of `name`, or null when it is unset or empty (the default).
const char *setting_text(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != 0 ? value : nullptr;
}

// The one warning form for a value that does not parse.
void warn_bad_value(const char *name, const char *value, const std::string &what,
                    const std::string &fallback)
{
    host_warning(std::string(name) + "='" + value + "' is not " + what + "; using " + fallback);
}

// The index of the setting's word in `words` (exact, case kept); the first
// word is the default.
template <size_t count>
int setting_word(const char *name, const char *const (&words)[count])
{
    const char *value = setting_text(name);
    if (value == nullptr)
        return 0;
    std::string list;
    for (size_t i = 0; i < count; i++) {
        if (std::strcmp(value, words[i]) == 0)
            return static_cast<int>(i);
        list += std::string(i ? ", " : "") + words[i];
    }
    warn_bad_value(name, value, "one of " + list, words[0]);
    return 0;
}

// A whole number from `low` to `high` written in decimal digits alone, or
// `fallback`. `what` names the number in the warning ("a whole number of
// seconds"), `fallback_text` the default.
int setting_number(const char *name, int low, int high, int fallback, const char *what,
                   const std::string &fallback_text)
{
    const char *value = setting_text(name);
    if (value == nullptr)
        return fallback;
    long number = 0;
    const char *p = value;
    for (; *p >= '0' && *p <= '9' && number <= high; p++)
        number = number * 10 + (*p - '0');
    if (*p == 0 && number >= low && number <= high)
        return static_cast<int>(number);
    warn_bad_value(name, value,
                   std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high),
                   fallback_text);
    return fallback;
}

const char *const display_words[] = {"auto", "window", "terminal", "none"};
const char *const check_words[] = {"off", "warn", "error"};
const char *const profile_words[] = {"desktop", "device"};

const int default_display_wait = 5;

}  // namespace

host_display_mode host_setting_display(void)
{
    return static_cast<host_display_mode>(setting_word("KESTRUNE_DISPLAY", display_words));
}

int host_setting_scale(void)
{
    return setting_number("KESTRUNE_SCALE", 1, 8, 0, "a whole number", "the desktop's scale");
}

int host_setting_display_wait(void)
{
    return setting_number("KESTRUNE_DISPLAY_WAIT", 1, 3600, default_display_wait,
                          "a whole number of seconds", std::to_string(default_display_wait));
}

const char *host_setting_transcript(void)
{
    return setting_text("KESTRUNE_TRANSCRIPT");
}

const char *host_setting_answers(void)
{
    return setting_text("KESTRUNE_ANSWERS");
}

host_check_mode host_setting_check(void)
{
    return static_cast<host_check_mode>(setting_word("KESTRUNE_CHECK", check_words));
}

bool host_setting_device_profile(void)
{
    return setting_word("KESTRUNE_PROFILE", profile_words) == 1;
}
