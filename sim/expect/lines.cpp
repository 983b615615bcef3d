// Expectations as session lines: the words of one read against the table of kinds (kinds.h),
// the line written back, and what it expects in a message's words.
//
// Index:
//   [SECTION] Reading an expectation
//   [SECTION] Writing it back
#include <algorithm>
#include <cstring>

#include "sim/basics/utf8.h"
#include "sim/expect/expect.h"
#include "sim/expect/kinds.h"

// [SECTION] Reading an expectation

// The first word of a kind's words, and what follows it.
static std::string FirstWord(const char* words)
{
    const char* space = std::strchr(words, ' ');
    return space ? std::string(words, space) : words;
}

static const char* AfterFirstWord(const char* words)
{
    const char* space = std::strchr(words, ' ');
    return space ? space + 1 : "";
}

// The kinds said of whom, whose words start with word.
static std::vector<const ExpectKind*> KindsStartingWith(const std::string& word, uint8_t of)
{
    std::vector<const ExpectKind*> kinds;
    for (const ExpectKind& kind : ExpectKinds())
        if ((kind.of & of) && FirstWord(kind.words) == word)
            kinds.push_back(&kind);
    return kinds;
}

// The rest of a kind's words after the first, each taken in turn.
static void TakeTheRest(ExpectReader& r, const char* rest, std::string after)
{
    for (std::string word; *rest && !r.Failed(); after += " " + word) {
        const char* space = std::strchr(rest, ' ');
        word = space ? std::string(rest, space) : rest;
        r.Expect(word.c_str(), after);
        rest = space ? space + 1 : "";
    }
}

// Of several kinds that share their first word: the one the next word names, or the one that
// is that word alone.
static const ExpectKind* OneOf(ExpectReader& r, const std::vector<const ExpectKind*>& kinds, const std::string& first)
{
    std::string alternatives;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const char* rest = AfterFirstWord(kinds[i]->words);
        if (*rest && FirstWord(rest) == r.Peek()) {
            r.Take(r.Peek().c_str());
            TakeTheRest(r, AfterFirstWord(rest), first + " " + FirstWord(rest));
            return kinds[i];
        }
        if (*rest)
            alternatives += std::string(alternatives.empty() ? "" : i + 1 == kinds.size() ? " or " : ", ") + rest;
    }
    for (const ExpectKind* kind : kinds)
        if (!*AfterFirstWord(kind->words))
            return kind;
    const std::string word = r.Word(alternatives + " after \"" + first + "\"");
    if (!r.Failed())
        r.Fail("expected " + alternatives + " after \"" + first + "\", not \"" + Printable(word) + "\"");
    return nullptr;
}

// What the screen's expectations start with, as the message for another word lists them: a
// first word that starts several kinds alone, another kind's words whole; and the subjects
// where the kinds said of them come.
static std::string ScreenWords()
{
    std::vector<std::string> listed;
    for (const ExpectKind& kind : ExpectKinds()) {
        std::string shown = FirstWord(kind.words);
        if (!(kind.of & OfScreen))
            shown = "player, character, vehicle";
        else if (KindsStartingWith(shown, OfScreen).size() == 1)
            shown = kind.words;
        if (std::find(listed.begin(), listed.end(), shown) == listed.end())
            listed.push_back(shown);
    }
    std::string text;
    for (const std::string& shown : listed)
        text += (text.empty() ? "" : ", ") + shown;
    return text;
}

// What follows the subject's words ("player", "character H", "vehicle H").
static const ExpectKind* ReadKindOf(ExpectReader& r, const ExpectSubjectWords& subject)
{
    const std::string word = r.Word(subject.missing);
    if (r.Failed())
        return nullptr;
    const std::vector<const ExpectKind*> kinds = KindsStartingWith(word, subject.of);
    if (kinds.empty()) {
        r.Fail("cannot expect \"" + Printable(word) + "\" of " + subject.cannot);
        return nullptr;
    }
    TakeTheRest(r, AfterFirstWord(kinds[0]->words), word);
    return kinds[0];
}

static const ExpectKind* ReadKind(ExpectReader& r, const std::string& word, Expectation* e)
{
    if (const ExpectSubjectWords* subject = ExpectSubjectNamed(word)) {
        e->subject = subject->subject;
        if (e->subject != ExpectSubject::Player)
            e->handle = static_cast<int32_t>(r.ReadWhole("a handle", 1, INT32_MAX));
        return r.Failed() ? nullptr : ReadKindOf(r, *subject);
    }
    const std::vector<const ExpectKind*> kinds = KindsStartingWith(word, OfScreen);
    if (kinds.empty()) {
        r.Fail("cannot expect \"" + Printable(word) + "\" (" + ScreenWords() + ")");
        return nullptr;
    }
    if (kinds.size() == 1) {
        TakeTheRest(r, AfterFirstWord(kinds[0]->words), "\"" + word + "\"");
        return kinds[0];
    }
    return OneOf(r, kinds, word);
}

bool ParseExpectation(const std::vector<std::string>& words, size_t first, Expectation* expectation,
                      std::string* problem)
{
    ExpectReader      r{words, first, ""};
    const std::string word = r.Word("what to expect (menu, selected, line, player, vehicle, called, ...)");
    const ExpectKind* kind = r.Failed() ? nullptr : ReadKind(r, word, expectation);
    if (kind && !r.Failed()) {
        expectation->what = kind->what;
        kind->read(r, expectation);
    }
    r.End();
    *problem = r.problem;
    return !r.Failed();
}

// [SECTION] Writing it back

// Whom it is said of, as its line names them: "character 516 ".
static std::string SubjectLine(const Expectation& e)
{
    if (e.subject == ExpectSubject::Screen)
        return "";
    const std::string word = ExpectSubjectOf(e.subject).word;
    return word + (e.subject == ExpectSubject::Player ? " " : " " + std::to_string(e.handle) + " ");
}

std::string ExpectationLine(const Expectation& e)
{
    const ExpectKind& kind = ExpectKindOf(e.what);
    const std::string rest = kind.write(e);
    return SubjectLine(e) + kind.words + (rest.empty() ? "" : " " + rest);
}

// Whom it is said of, in the summary's words: "character 516 ".
static std::string SaidOf(const Expectation& e)
{
    switch (e.subject) {
    case ExpectSubject::Screen: return "";
    case ExpectSubject::Player: return "the player ";
    case ExpectSubject::Character: return "character " + std::to_string(e.handle) + " ";
    case ExpectSubject::Vehicle: return "vehicle " + std::to_string(e.handle) + " ";
    }
    return "";
}

std::string ExpectedWords(const Expectation& e)
{
    return ExpectKindOf(e.what).expected(e, SaidOf(e));
}
