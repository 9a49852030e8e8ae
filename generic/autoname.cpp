// autoname.cpp --
//
// The successor table maps each alphabet character to its position plus
// one and every other byte to 0, so the successor of a zero byte (a free
// position) is the digit 0 and index 62 means carry.

#include "autoname.h"

#include <cstring>

#include "memory.h"

namespace {

constexpr int kAlphabetSize = sizeof kAutonameAlphabet - 1;
static_assert(kAlphabetSize == 62, "the counter counts in base 62");
constexpr int64_t kGrowBy = 8;

struct SuccessorTable {
    unsigned char index[256];
};

constexpr SuccessorTable makeSuccessorTable() {
    SuccessorTable table{};
    for (int i = 0; i < kAlphabetSize; i++) {
        table.index[static_cast<unsigned char>(kAutonameAlphabet[i])] =
            static_cast<unsigned char>(i + 1);
    }
    return table;
}

// Built by the compiler, so interpreters of several threads share it
// without writing it.
constexpr SuccessorTable successorTable = makeSuccessorTable();

inline int successorOf(char c) { return successorTable.index[static_cast<unsigned char>(c)]; }

}  // namespace

void autonameCounterInit(SefraAutonameCounter *counter) {
    counter->buffer = sefraNewArray<char>(kGrowBy);
    counter->bufferSize = kGrowBy;
    counter->start = counter->buffer + kGrowBy - 2;
    counter->digits = 1;
}

const char *autonameCounterNext(SefraAutonameCounter *counter) {
    char *pos = counter->buffer + counter->bufferSize - 2;
    int next = successorOf(*pos);
    while (next == kAlphabetSize) {
        *pos = kAutonameAlphabet[0];
        if (pos == counter->start) {
            // The value gains a digit, in front of the current ones.
            counter->digits++;
            if (pos == counter->buffer) {
                int64_t size = counter->bufferSize + kGrowBy;
                char *grown = sefraNewArray<char>(static_cast<size_t>(size));
                std::memcpy(grown + kGrowBy, counter->buffer,
                            static_cast<size_t>(counter->bufferSize));
                sefraFree(counter->buffer);
                counter->buffer = grown;
                counter->bufferSize = size;
                pos = grown + kGrowBy - 1;
            } else {
                pos--;
            }
            counter->start = pos;
            *pos = kAutonameAlphabet[0];
            return counter->start;
        }
        pos--;
        next = successorOf(*pos);
    }
    *pos = kAutonameAlphabet[next];
    return counter->start;
}

void autonameCounterFree(SefraAutonameCounter *counter) {
    sefraFree(counter->buffer);
    counter->buffer = nullptr;
    counter->start = nullptr;
}

char *formatDecimal(char *buffer, int value, int *length) {
    // Digits of the magnitude, least significant first; unsigned, so that
    // the smallest int has a magnitude too.
    char digits[kDecimalBufferSize];
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int pos = 0;
    if (value < 0) {
        buffer[pos++] = '-';
    }
    while (n > 0) {
        buffer[pos++] = digits[--n];
    }
    buffer[pos] = '\0';
    if (length != nullptr) {
        *length = pos;
    }
    return buffer;
}
