#pragma once
// Opening a box's image: its frames are applied to the key index in file order, and the walk
// stops at the first bad frame (FORMAT.md). A large encrypted image, whose frames cost a
// decryption each, is checked on a few threads while the calling thread walks the frame lengths
// and applies the checked frames in order; the outcome is the same as on one thread.

#include <cstddef>
#include <cstdint>

namespace brevlin::tarn {

class BoxCipher;
class KeyIndex;
class StoredEntry;
class TypeRegistry;

// Sees a box's entries as its opening makes them, on the threads that check them: a reader of
// the whole box starts on an entry while its bytes are still in the cache, and in step with the
// decryption rather than after it.
class OpeningObserver {
public:
    virtual ~OpeningObserver() = default;
    // entries[0, count) are the frames numbered first, first + 1, ... (their place in the file),
    // checked and made, with their offsets set. Called on any of the opening threads, at once on
    // several, at most once for a frame and in no set order; frames past a bad one may be shown
    // too, which the opening then drops. The entries live while the call runs, and as long as
    // their block (StoredEntry::block) after it. Must not throw.
    virtual void made(size_t first, StoredEntry *const *entries, size_t count) noexcept = 0;
};

// Applies the frames of an image to the index in file order (no change events). Returns -1 when
// every byte was read, else the offset of the first bad frame; the frames before it are applied.
// A large encrypted image is checked on a few threads (parseFramesOnThreads).
int64_t parseFrames(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                    const BoxCipher *cipher, OpeningObserver *observer = nullptr);
// parseFrames with the frames checked (checksum, key, decryption, value) by `threads` threads, in
// chunks of `framesPerChunk` frames taken in file order as the walk over the frame lengths finds
// them, and then applied on the calling thread. The first failing frame in file order decides the
// outcome, exactly as in the walk on one thread (threads = 1).
int64_t parseFramesOnThreads(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                             const BoxCipher *cipher, int threads, size_t framesPerChunk,
                             OpeningObserver *observer = nullptr);

}  // namespace brevlin::tarn
