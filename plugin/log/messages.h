// Every sentence the log writes, one row a message with each language's words side by side
// (messages.cpp): the code names a message and gives its pieces, the row says it. A message's
// text holds %1 to %9 where its pieces go, in whatever order the language puts them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "log/language.h"
#include "log/text.h"

enum Message : uint32_t {
    // The log itself
    MessageHeader,          // %1 version, %2 the plugin's path
    MessageHeaderNoPath,    // %1 version
    MessageStarted,         // %1 the local date and time
    MessageLogContinued,    // %1 the file's number in this load; after the header of a log that follows a full one
    MessageLogRecreated,    // after the header of a log made again because the player deleted it
    MessageScriptRestarted, // the hook library started the script again
    MessageActionLine,      // %1 seconds since the script started, %2 the action; the outcome follows
    MessageHoldDead,        // as an action
    MessageHoldArrested,    // as an action
    MessageHoldWaits,       // its outcome
    MessageHoldOver,        // as an action
    MessageHoldAnswers,     // its outcome
    MessageScreen,          // %1 width, %2 height
    // The settings, as the log lists them at each read
    MessageIniNone,         // no file, or one that cannot be read
    MessageIniRead,         // %1 bytes
    MessageIniChanged,      // read again after a save
    MessageKeysInForce,     // the heading of the list
    MessageSettingInForce,  // %1 the setting's name, %2 its value; where it comes from follows
    MessageLanguageInForce, // %1 zh or en; where it comes from follows
    MessageFromDefault,     // where the setting comes from: its default
    MessageFromIniLine,     // %1 the line
    MessageIniLineProblem,  // %1 the line, %2 the problem
    MessageIniFileProblem,  // %1 the problem
    MessageMoreProblem,     // %1 problems not listed: one
    MessageMoreProblems,    // %1 problems not listed: more than one
    MessageKeyNumber,       // %1 a key without a name
    // What is wrong with a line of autoheli.ini
    MessageStaysOnDefault,      // %1 the setting, %2 its default; follows the problem of a setting's line
    MessageLineTooLong,         // %1 bytes
    MessageSettingTooLong,      // %1 bytes; the setting stays on its default
    MessageLineHasControls,     // bytes that are not text
    MessageNotUtf8,             // the first line that is not UTF-8, as in a file saved in a code page
    MessageSectionMalformed,    // %1 the line, quoted
    MessageSectionUnknown,      // %1 the section, quoted
    MessageNotInKeys,           // %1 the setting, %2 its section, quoted
    MessageNotInMenu,           // %1 the setting, %2 its section, quoted
    MessageNoEquals,            // %1 the line, quoted
    MessageNoName,              // "=" first
    MessageUnknownName,         // %1 the name, quoted
    MessageNoKey,               // "=" last
    MessageNoLanguage,          // "=" last, for the language
    MessageUnknownKey,          // %1 the name, quoted
    MessageKeyOutOfRange,       // %1 the number, quoted
    MessageMouseButton,         // %1 the number, quoted
    MessageNoteWithoutSemicolon, // %1 what follows a key, quoted
    MessageNoteHint,            // follows MessageStaysOnDefault after MessageNoteWithoutSemicolon
    MessageTooManyKeys,         // %1 the setting, %2 how many
    MessageTooManyBackKeys,     // %1 back, %2 how many
    MessageSameKeyTwice,        // %1 the key
    MessageUnknownLanguage,     // %1 the value, quoted
    MessageSetTwice,            // %1 the setting, %2 its other line
    MessageKeyOfOtherDefault,   // %1 the key, %2 the setting whose default it is
    MessageKeyOfOtherLine,      // %1 the key, %2 the setting that has it, %3 that setting's line
    MessageKeyOfBackDefault,    // %1 the key, %2 back, which has it among its two defaults
    MessageKeyOfBackLine,       // %1 the key, %2 back, which has it among its keys, %3 back's line
    MessageBeforeAnySection,    // said once, at the first such setting
    MessageFileTooLong,         // %1 bytes
    MessageUtf16,               // the whole file refused
    // What became of a line of the helicopter menu; the log names the line by its label
    MessageNoMarker,        // a flight without a map marker
    MessageNoHelicopter,    // the host created none
    MessageNoPilot,         // %1 the helicopter
    MessageFlying,          // %1 x, %2 y, %3 the height, %4 the helicopter
    MessageWithParachute,   // follows MessageFlying
    MessageRappelNoVehicle, // never in a vehicle
    MessageRappel,          // %1 the vehicle
    MessageRearEmpty,       // follows MessageRappel
    MessageRearToo,         // %1 the character in the other rear seat; follows MessageRappel
    MessageFlingNoVehicle,  // never in a vehicle
    MessageFlung,           // %1 the vehicle, %2 x, %3 y, %4 z
    MessageNoDriver,        // follows MessageFlung
    MessageDriverStopped,   // %1 the driver; follows MessageFlung
    MessageCount
};

const char* MessageText(Language language, Message message); // with its %1 to %9 unfilled

// One piece of a message: words of the code's own, bytes of a text, a player's text quoted in
// the language's quotation marks (at most 32 bytes, valid UTF-8), a whole number, or a decimal
// with one digit after the point.
struct MessagePiece {
    enum Kind : uint32_t { Words, Bytes, Quoted, Number, Decimal, Seconds } kind;
    const char* bytes;
    uint32_t    count;
    int64_t     number;
    float       decimal;
};

// clang-format off
inline MessagePiece PieceWords(const char* words)                  { return {MessagePiece::Words, words, 0, 0, 0}; }
inline MessagePiece PieceBytes(const char* bytes, uint32_t count)  { return {MessagePiece::Bytes, bytes, count, 0, 0}; }
inline MessagePiece PieceBytes(const Text& text)                   { return {MessagePiece::Bytes, text.bytes, text.length, 0, 0}; }
inline MessagePiece PieceQuoted(const char* bytes, uint32_t count) { return {MessagePiece::Quoted, bytes, count, 0, 0}; }
inline MessagePiece PieceNumber(int64_t number)                    { return {MessagePiece::Number, nullptr, 0, number, 0}; }
inline MessagePiece PieceDecimal(float value)                      { return {MessagePiece::Decimal, nullptr, 0, 0, value}; }
inline MessagePiece PieceSeconds(uint32_t ms)                      { return {MessagePiece::Seconds, nullptr, 0, ms, 0}; }
// clang-format on

// The message in the language, its pieces in their places.
void AppendMessage(Text* text, Language language, Message message, std::initializer_list<MessagePiece> pieces = {});
