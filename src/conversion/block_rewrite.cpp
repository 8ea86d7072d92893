#include "conversion/block_rewrite.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

#include "conversion/note_file.h"
#include "numbers/float_exceptions.h"
#include "numbers/round_to_integer.h"

namespace fdbutil {
namespace {

std::uint8_t LowerCase(char letter) {
  return static_cast<std::uint8_t>(letter) | kLowerCaseBit;
}

// Appends the positions of the set bits of `bits`, bit i standing for position `first` + i.
std::uint16_t* AppendPositions(std::uint64_t bits, std::size_t first, std::uint16_t* next) {
  for (; bits != 0; bits &= bits - 1) {
    *next++ = static_cast<std::uint16_t>(first + std::countr_zero(bits));
  }
  return next;
}

#if defined(__SSE2__)
constexpr std::size_t kVector = 16;
constexpr std::size_t kWindows = kBlockLength / kVector;

__m128i Load(const std::uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

__m128i Colons(__m128i bytes) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'));
}

// `lowerCase` holds the letter in lower case in each of its 16 bytes.
__m128i Letters(__m128i bytes, __m128i lowerCase) {
  const __m128i lowerCaseBit = _mm_set1_epi8(static_cast<char>(kLowerCaseBit));
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, lowerCaseBit), lowerCase);
}

// The references among the 16 colon positions of window 1 or later: 0xFF for each, else 0.
__m128i ReferencesIn(const std::uint8_t* bytes, std::size_t window, __m128i lowerCase) {
  const std::size_t first = window * kVector;
  return _mm_and_si128(Colons(Load(bytes + first)), Letters(Load(bytes + first - 1), lowerCase));
}

// The same for window 0, whose first position has no byte before it in the block.
__m128i ReferencesInFirstWindow(const std::uint8_t* bytes, __m128i lowerCase) {
  const __m128i start = Load(bytes);
  return _mm_and_si128(Colons(start), _mm_slli_si128(Letters(start, lowerCase), 1));
}

// Keeps the references of the `kCount` windows from `first` on, and gives what they hold
// together. A fixed count of steps, which the compiler writes out one after the other.
template <std::size_t kCount>
__m128i KeepWindows(const std::uint8_t* bytes, __m128i* windows, std::size_t first,
                    __m128i lowerCase) {
  __m128i any = _mm_setzero_si128();
  for (std::size_t window = first; window < first + kCount; ++window) {
    windows[window] = ReferencesIn(bytes, window, lowerCase);
    any = _mm_or_si128(any, windows[window]);
  }
  return any;
}

// The bits of four windows, from the first one on: 64 positions.
constexpr std::size_t kWindowsPerWord = 4;
std::uint64_t WordOf(const __m128i* windows) {
  std::uint64_t word = 0;
  for (std::size_t window = 0; window < kWindowsPerWord; ++window) {
    // The mask has 16 bits, and its int no sign.
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(windows[window]));
    word |= std::uint64_t{bits} << (window * kVector);
  }
  return word;
}

// A random block holds no reference 31 times in 32: the windows are kept as they are until
// the whole block is known to hold one, and only then are their positions taken out.
// The letter is spread over a register once, and stays there for every window.
void FindWithVectors(const Block& block, char letter, DriveReferences& found) {
  constexpr std::size_t kStep = 8;
  const std::uint8_t* bytes = block.data();
  const __m128i lowerCase = _mm_set1_epi8(static_cast<char>(LowerCase(letter)));
  // A plain array: std::array would drop the vector type's alignment attribute.
  __m128i windows[kWindows];  // NOLINT(*-avoid-c-arrays)
  windows[0] = ReferencesInFirstWindow(bytes, lowerCase);
  __m128i any = _mm_or_si128(windows[0], KeepWindows<kStep - 1>(bytes, windows, 1, lowerCase));
  for (std::size_t first = kStep; first < kWindows; first += kStep) {
    any = _mm_or_si128(any, KeepWindows<kStep>(bytes, windows, first, lowerCase));
  }
  if (_mm_movemask_epi8(any) == 0) {
    found.count = 0;
    return;
  }
  std::uint16_t* next = found.at.data();
  // Written out: the loop's own steps would cost a fifth of it.
#pragma GCC unroll 16
  for (std::size_t first = 0; first < kWindows; first += kWindowsPerWord) {
    next = AppendPositions(WordOf(windows + first), first * kVector, next);
  }
  found.count = static_cast<std::size_t>(next - found.at.data());
}
#endif

// The note of a block that ends in the letter: a pass writes it, a preview writes nothing.
void LeaveNote(BlockFile& /*file*/, char letter) {
  NoteProblem(letter);
}

void LeaveNote(BlockPreview& /*file*/, char /*letter*/) {}

template <class Database>
void FixEachReference(ProgramState& state, Database& file, const DriveReferences& found,
                      DriveLetters letters) {
  // Each replacement puts in a letter that no other reference uses, and its colon stays, so
  // the references found before the first replacement are those of every later search.
  std::size_t next = 0;
  // The block number stays the same for every write of the block: converted at the first.
  std::optional<std::int32_t> number;
  do {
    if (state.block.back() == static_cast<std::uint8_t>(letters.from)) {
      LeaveNote(file, letters.from);
    }
    const std::size_t match = next < found.count ? found.at[next++] : 0;
    state.matchPos = static_cast<float>(match);
    state.changedFlag = 0;
    if (match > 0) {
      // The block is the file's buffer: the letter changed in place, before its colon, makes
      // the new text.
      state.block[match - 1] = static_cast<std::uint8_t>(letters.to);
      if (!number) number = RoundToLong(state.blockNumber);
      file.WriteBlock(*number);
      state.changesNormal = StoreSingle(static_cast<long double>(state.changesNormal) + 1);
      state.changedFlag = 1;
    }
  } while (state.changedFlag == 1);
}

template <class Database>
void FixLetterBefore(ProgramState& state, Database& file, std::int32_t number, char to) {
  file.WriteLastByte(number, static_cast<std::uint8_t>(to));
  state.changesAdjust = StoreSingle(static_cast<long double>(state.changesAdjust) + 1);
}

}  // namespace

void FindDriveReferences(const Block& block, char letter, DriveReferences& found) {
#if defined(__SSE2__)
  FindWithVectors(block, letter, found);
#else
  FindDriveReferencesPortably(block, letter, found);
#endif
}

void FindDriveReferencesPortably(const Block& block, char letter, DriveReferences& found) {
  constexpr std::size_t kWordBits = 64;
  const std::uint8_t lowerCase = LowerCase(letter);
  std::array<std::uint64_t, kBlockLength / kWordBits> words{};
  for (std::size_t colon = 1; colon < block.size(); ++colon) {
    const auto reference =
        static_cast<std::uint64_t>(block[colon] == ':') &
        static_cast<std::uint64_t>((block[colon - 1] | kLowerCaseBit) == lowerCase);
    words[colon / kWordBits] |= reference << (colon % kWordBits);
  }
  std::uint16_t* next = found.at.data();
  for (std::size_t word = 0; word < words.size(); ++word) {
    next = AppendPositions(words[word], word * kWordBits, next);
  }
  found.count = static_cast<std::size_t>(next - found.at.data());
}

void FixBlock(ProgramState& state, BlockFile& file, const DriveReferences& found,
              DriveLetters letters) {
  FixEachReference(state, file, found, letters);
}

void FixBlock(ProgramState& state, BlockPreview& file, const DriveReferences& found,
              DriveLetters letters) {
  FixEachReference(state, file, found, letters);
}

void FixCutPair(ProgramState& state, BlockFile& file, std::int32_t number, char to) {
  FixLetterBefore(state, file, number, to);
}

void FixCutPair(ProgramState& state, BlockPreview& file, std::int32_t number, char to) {
  FixLetterBefore(state, file, number, to);
}

NoteText NoteLine(char letter) {
  // The letters whose spoken name begins with a vowel sound: "an f", "an x", but "a d".
  constexpr std::string_view kAfterAn = "AEFHILMNORSX";
  const auto lowerCase = static_cast<char>(LowerCase(letter));
  NoteText line;
  line.Append("found ");
  line.Append(kAfterAn.find(letter) != std::string_view::npos ? "an " : "a ");
  line.Append({&lowerCase, 1});
  line.Append(" at end");
  return line;
}

void NoteProblem(char letter) {
  NoteFile note;
  note.Open("problem");
  note.WriteLine(NoteLine(letter).View());
  note.Close();
}

}  // namespace fdbutil
