// The scripted answers of KESTRUNE_ANSWERS: read when the first box takes
// one, handed out in order, read as ids, keys or words (answers.h).
#include "host/answers.h"

#include "host/warning.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::mutex answers_lock;
bool answers_loaded = false;
std::vector<std::string> answers;
size_t next_answer = 0;
std::set<std::string> answers_warned;

// Answers replaced by host_display_set_answers are kept, not freed: the
// texts handed out live until the process ends.
std::vector<std::vector<std::string>> retired_answers;

void split_answers(const char *setting)
{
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
        split_answers(std::getenv("KESTRUNE_ANSWERS"));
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

int host_answer_kind(const char *answer, int &id)
{
    id = 0;
    if (strcasecmp(answer, "enter") == 0)
        return HOST_ANSWER_ENTER;
    if (strcasecmp(answer, "escape") == 0)
        return HOST_ANSWER_ESCAPE;
    if (*answer == 0)
        return HOST_ANSWER_WORD;
    long value = 0;
    for (const char *p = answer; *p != 0; p++) {
        if (*p < '0' || *p > '9')
            return HOST_ANSWER_WORD;
        value = value * 10 + (*p - '0');
        if (value > 0xFFFF)
            return HOST_ANSWER_WORD;
    }
    id = static_cast<int>(value);
    return HOST_ANSWER_ID;
}

void host_display_bad_answer(const char *answer, const char *outcome)
{
    std::lock_guard<std::mutex> guard(answers_lock);
    if (!answers_warned.insert(answer).second)
        return;
    host_warning("KESTRUNE_ANSWERS answer '" + std::string(answer)
                 + "' is not a button id, a key or a button word; " + outcome);
}
