#pragma once
// Opening a box's image: its frames are applied to the key index in file order, and the walk
// stops at the first bad frame (FORMAT.md). A large encrypted image, whose frames cost a
// decryption each, is checked on a few threads while the calling thread walks the frame lengths
// and applies the checked frames in order; the outcome is the same as on one thread.
//
// The entries point into the image (which they then keep) rather than copy their values out of
// it, an encrypted value deciphered where it lies, over its IV and ciphertext; unless less than
// half of the image is live frames: then the live entries are copied out and the image goes with
// the opening. An image is so changed by its opening and serves no other. A large file is mapped
// rather than read (FileHandle::map) and parsed on one thread: an encrypted one's values are then
// deciphered into the entries' own blocks, and the mapping goes with the opening.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brevlin::tarn {

class BoxCipher;
class FileHandle;
class FileImage;
class KeyIndex;
class TypeRegistry;

class OpeningObserver;

// Applies the frames of an image to the index in file order (no change events). Returns -1 when
// every byte was read, else the offset of the first bad frame; the frames before it are applied.
// A large encrypted image is checked on a few threads (parseFramesOnThreads).
int64_t parseFrames(FileImage &image, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                    OpeningObserver *observer = nullptr);
// The same over bytes the caller keeps, copied into an image first.
int64_t parseFrames(const char *data, int64_t length, KeyIndex &index, const TypeRegistry &types,
                    const BoxCipher *cipher, OpeningObserver *observer = nullptr);
// parseFrames with the frames checked (checksum, key, decryption, value) by `threads` threads, in
// chunks of `framesPerChunk` frames taken in file order as the walk over the frame lengths finds
// them, and then applied on the calling thread. The first failing frame in file order decides the
// outcome, exactly as in the walk on one thread (threads = 1).
int64_t parseFramesOnThreads(FileImage &image, KeyIndex &index, const TypeRegistry &types,
                             const BoxCipher *cipher, int threads, size_t framesPerChunk,
                             OpeningObserver *observer = nullptr);

// Reads a whole file into its image and applies its frames as parseFrames does, without waiting
// for the whole file first: a large encrypted file is checked on a few threads while the calling
// thread reads its later bytes, a large plain one parsed while another thread reads ahead.
struct OpenedImage {
    std::unique_ptr<FileImage> image;
    int64_t bad;  // as parseFrames returns it
};
OpenedImage readAndParseFrames(FileHandle &file, KeyIndex &index, const TypeRegistry &types, const BoxCipher *cipher,
                               OpeningObserver *observer = nullptr);
// The same on `threads` threads as parseFramesOnThreads, the file read `pieceBytes` at a time.
OpenedImage readAndParseFramesOnThreads(FileHandle &file, KeyIndex &index, const TypeRegistry &types,
                                        const BoxCipher *cipher, int threads, size_t framesPerChunk, int64_t pieceBytes,
                                        OpeningObserver *observer = nullptr);

// The cores this process may run on. hardware_concurrency counts the machine's, and threads that
// share one core would only slow the opening down.
unsigned usableCores();

}  // namespace brevlin::tarn
