// Any bytes read as an IPL file (or, with TOLVANE_FUZZ_IDE, an IDE file), then up to two edits
// chosen by the input, each saved over the file as it stands and the result read again: aborts
// when a record does not read back as memory held it (records.h says what that means), or when
// a save without an edit changes a byte.
// Input: byte 0 picks the game, bytes 1 and 2 the two edits, bytes 3 to 6 their records and
// values; the rest is the file.
#include "fuzzsupport.h"
#include "gametext.h"
#include "records.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Values drawn from the input, so the fuzzer can steer them.
struct TPicker
{
    // Seeded from input bytes 3 to 6 with the low bit forced on; xorshift never leaves a nonzero
    // state, so the sequence never sticks at zero.
    quint32 state;
    // One xorshift32 step: each call advances the state and returns it, so the order of draws
    // decides every value picked.
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Picks one entry of a fixed array by the next draw modulo its length.
    template <typename T, size_t N> T from(const T (&values)[N]) { return values[next() % N]; }
    // Returns -1 to count-1, so an edit may name a record that does not exist: with count 3,
    // next() % 4 gives 0 to 3, minus 1. With no records it returns 0 and draws nothing, leaving
    // the state unchanged.
    int index(int count) { return count > 0 ? int(next() % quint32(count + 1)) - 1 : 0; }
};

const char *const kModels[] = {"box", "LODbox", "a", "Box_2", "newmodel_with_a_long_name"};
const char *const kIds[] = {"1", "7", "1000", "2147483647", "16791"};

#ifndef TOLVANE_FUZZ_IDE

// Builds an edit command for editPlacements from the low decimal digit of `kind`; 9 gives an empty
// string, which means no edit for that round.
QString placementEdit(quint8 kind, TPicker &pick, int count)
{
    static const char *const deltas[] = {"1",     "-1",    "0.5",  "1e-10", "-1e-10",  "1e7",
                                         "123.4", "-1e-4", "3e-8", "1e30",  "-2.5e-38"};
    static const char *const angles[] = {"0", "90", "45", "180", "33.3", "1e-6", "-720"};
    static const char *const axes[] = {"x", "y", "z"};
    static const char *const small[] = {"-1", "0", "1", "2", "13", "255", "1024", "40000"};
    static const char *const scales[] = {"1", "0.5", "2", "1e-9", "0"};
    // The record index is drawn before the kind's own values, so the draw order is fixed for each
    // kind.
    const QString i = QString::number(pick.index(count));
    switch (kind % 10) {
    case 0:
        return QString("move %1 %2 %3").arg(i, pick.from(axes), pick.from(deltas));
    case 1:
        return QString("turn %1 %2").arg(i, pick.from(angles));
    case 2:
        // The second index is drawn separately and can also be -1.
        return QString("lod %1 %2").arg(i).arg(pick.index(count));
    case 3:
        return QString("interior %1 %2").arg(i, pick.from(small));
    case 4:
        return QString("retype %1 %2 %3").arg(i, pick.from(kIds), pick.from(kModels));
    case 5:
        return QString("scale %1 %2").arg(i, pick.from(scales));
    case 6:
        return QString("add %1 %2 %3 %4 %5")
            .arg(pick.from(kIds), pick.from(kModels), pick.from(deltas), pick.from(deltas),
                 pick.from(deltas));
    case 7:
        return QString("copy %1").arg(i);
    case 8:
        return QString("remove %1").arg(i);
    default:
        return QString();
    }
}

#else
// The same for editDefinitions: the low decimal digit of `kind` picks the command, 9 gives none,
// and the index may be -1.
QString definitionEdit(quint8 kind, TPicker &pick, int count)
{
    static const char *const distances[] = {"0", "150", "-1", "32767", "-32768", "299", "1"};
    static const char *const flags[] = {"0", "4", "2097152", "-1", "2147483647"};
    static const char *const counts[] = {"0", "1", "2", "3", "4"};
    static const char *const hours[] = {"0", "5", "6", "20", "23", "24"};
    const QString i = QString::number(pick.index(count));
    switch (kind % 10) {
    case 0:
        return QString("distance %1 %2").arg(i, pick.from(distances));
    case 1:
        return QString("flags %1 %2").arg(i, pick.from(flags));
    case 2:
        return QString("count %1 %2").arg(i, pick.from(counts));
    case 3:
        return QString("hours %1 %2 %3").arg(i, pick.from(hours), pick.from(hours));
    case 4:
        return QString("model %1 %2").arg(i, pick.from(kModels));
    case 5:
        return QString("txd %1 %2").arg(i, pick.from(kModels));
    case 6:
        return QString("id %1 %2").arg(i, pick.from(kIds));
    case 7:
        return QString("add %1").arg(pick.from(kIds));
    case 8:
        return QString("remove %1").arg(i);
    default:
        return QString();
    }
}

#endif

// Bytes as C escapes where they are not printable, so a report shows the whole file.
QByteArray shown(const QByteArray &bytes)
{
    QByteArray out;
    for (char c : bytes) {
        if (c == '\n' || (c >= 0x20 && c < 0x7f && c != '\\'))
            out += c;
        else
            out += QByteArray("\\x") + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
    }
    return out;
}

// Prints both files and both record lists, then aborts so the fuzzer keeps the input as a crash.
[[noreturn]] void fail(const QString &what, const QByteArray &before, const QByteArray &after,
                       const QStringList &read, const QStringList &held)
{
    std::fprintf(stderr,
                 "%s\n--- file before\n%s\n--- file after\n%s\n--- read\n%s\n--- held\n%s\n",
                 qPrintable(what), shown(before).constData(), shown(after).constData(),
                 qPrintable(read.join('\n')), qPrintable(held.join('\n')));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes 0 to 6 are the header; shorter inputs carry no file at all.
    if (size < 7) return 0;
    // Maps any byte onto games 1 to 3.
    const int game = 1 + data[0] % 3;
    // Little-endian seed from bytes 3 to 6.
    TPicker pick{quint32(data[3]) | quint32(data[4]) << 8 | quint32(data[5]) << 16 |
                 quint32(data[6]) << 24 | 1u};
    // Reassigned after each round, so the second edit works on the first round's saved text.
    QByteArray bytes = fuzzBytes(data + 7, size - 7);
#ifdef TOLVANE_FUZZ_IDE
    using File = CIDEFile;
    auto make = [&] {
        return std::make_unique<CIDEFile>(QString(), QString(), nullptr, game, nullptr);
    };
    auto edit = [](CIDEFile &f, const QString &e) { return editDefinitions(f, e); };
    auto held = [](const CIDEFile &f) { return heldIDE(f); };
    auto choose = [&](quint8 kind, const File &f) {
        return definitionEdit(kind, pick, f.objects.size());
    };
#else
    using File = CIPLFile;
    auto make = [&] { return std::make_unique<CIPLFile>(QString(), QString(), nullptr, game); };
    auto edit = [](CIPLFile &f, const QString &e) { return editPlacements(f, e); };
    auto held = [](const CIPLFile &f) { return heldIPL(f); };
    auto choose = [&](quint8 kind, const File &f) {
        return placementEdit(kind, pick, f.instances.size());
    };
#endif
    std::unique_ptr<File> file = make();
    file->readText(GameText::readerText(bytes));
    // Two rounds on the same in-memory file: each edit lands on top of the previous one.
    for (quint8 kind : {data[1], data[2]}) {
        const QString change = choose(kind, *file);
        // False both when the round has no edit and when the edit function refuses it.
        const bool edited = !change.isEmpty() && edit(*file, change);
        // The save is written over the current text, so the lines it does not touch come from
        // `bytes`.
        const QByteArray saved = file->writeText(bytes);
        // A fresh file reads the saved text, so nothing held in memory can mask what the save
        // wrote.
        std::unique_ptr<File> again = make();
        again->readText(GameText::readerText(saved));
        const QStringList read = held(*again), expected = held(*file);
        if (read != expected)
            fail(QStringLiteral("game %1, \"%2\": the save does not read back as held")
                     .arg(game)
                     .arg(change),
                 bytes, saved, read, expected);
        // Only a round without an applied edit must reproduce the bytes exactly; after an edit
        // only the records are compared.
        if (!edited && saved != bytes)
            fail(QStringLiteral("game %1: a save without an edit changed the file").arg(game),
                 bytes, saved, read, expected);
        bytes = saved;
    }
    return 0;
}
