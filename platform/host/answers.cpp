// The scripted answers of KESTRUNE_ANSWERS: read when the first box takes
// one, handed out in order, and read against the buttons of the box or
// dialog at hand (answers.h).
#include "host/answers.h"

#include "host/settings.h"
#include "host/warning.h"

#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Keeps a queue of scripted answers, hands them out one at a time and sorts each into key, number
// or word. The queue is filled from the environment on the first request, unless
// host_display_set_answers came earlier, which rules that reading out. One mutex guards the queue,
// its position and the texts already warned about.
std::mutex answers_lock;
bool answers_loaded = false;
std::vector<std::string> answers;
size_t next_answer = 0;
std::set<std::string> answers_warned;

// Answers replaced by host_display_set_answers are kept, not freed: the
// texts handed out live until the process ends.
std::vector<std::vector<std::string>> retired_answers;

// The caller holds answers_lock. Empty pieces count as answers: "1,,enter" gives "1", "" and
// "enter".
void split_answers(const char *setting)
{
    // Moving the whole vector leaves its strings at their addresses, so pointers already handed
    // out stay valid, short strings included.
    retired_answers.push_back(std::move(answers));
    answers.clear();
    next_answer = 0;
    if (setting != nullptr && *setting != 0) {
        std::string all(setting);
        size_t start = 0;
        for (;;) {
            size_t comma = all.find(',', start);
            answers.push_back(all.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
}

// Decimal digits, at most 65535: a button id.
bool is_button_id(const char *answer, int &id)
{
    long value = 0;
    if (*answer == 0)
        return false;
    for (const char *p = answer; *p != 0; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        if (value > 0xFFFF)
            return false;
    }
    id = static_cast<int>(value);
    return true;
}

// The labels of every message box's buttons (user/messagebox.cpp): words a
// run's answers may hold for any box, so none is reported where another box
// comes first.
const char *const messagebox_words[] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};

// Reports a word answer that no box shows, once per answer text.
void warn_once(const char *answer, const char *outcome)
{
    std::lock_guard<std::mutex> guard(answers_lock);
    if (!answers_warned.insert(answer).second)
        return;
    host_warning("KESTRUNE_ANSWERS answer '" + std::string(answer)
                 + "' is not a button id, a key or a button word; " + outcome);
}

}  // namespace

void host_display_set_answers(const char *setting)
{
    std::lock_guard<std::mutex> guard(answers_lock);
    answers_loaded = true;
    split_answers(setting);
}

const char *host_display_next_answer(void)
{
    std::lock_guard<std::mutex> guard(answers_lock);
    if (!answers_loaded) {
        answers_loaded = true;
        split_answers(host_setting_answers());
    }
    if (next_answer >= answers.size())
        return nullptr;
    return answers[next_answer++].c_str();
}

bool host_display_answer_left(void)
{
    std::lock_guard<std::mutex> guard(answers_lock);
    if (!answers_loaded) {
        answers_loaded = true;
        split_answers(std::getenv("KESTRUNE_ANSWERS"));
    }
    return next_answer < answers.size();
}

int host_answer_read(const char *answer, const host_answer_button *buttons, size_t count,
                     int &id, const char *outcome)
{
    id = 0;
    if (strcasecmp(answer, "enter") == 0)
        return HOST_ANSWER_ENTER;
    if (strcasecmp(answer, "escape") == 0)
        return HOST_ANSWER_ESCAPE;
    if (is_button_id(answer, id))
        return HOST_ANSWER_ID;
    for (size_t i = 0; i < count; i++) {
        if (strcasecmp(answer, buttons[i].label) == 0) {
            id = buttons[i].id;
            return HOST_ANSWER_ID;
        }
    }
    bool known = false;
    for (const char *word : messagebox_words)
        known = known || strcasecmp(answer, word) == 0;
    if (!known)
        warn_once(answer, outcome);
    return HOST_ANSWER_WORD;
}
