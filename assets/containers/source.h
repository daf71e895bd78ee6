// The plain blobs everything else stands on, and whole-stream reading and hashing.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/containers/types.h"

namespace kvl::assets {

std::shared_ptr<Blob> OpenFileBlob(const std::string& path, std::string& error);
// Takes the bytes over without a copy; empty only when the blob cannot be allocated.
std::shared_ptr<Blob> MakeMemoryBlob(std::vector<uint8_t> bytes);
// Random access to a member: the source's own blob when it offers one, else a blob that reads the
// member's stream forward and reopens it for every backward move. A long forward skip looks at cancel
// every few MiB and fails with "cancelled" once it is set.
std::shared_ptr<Blob> OpenEntryBlob(std::shared_ptr<Source> source, const Entry& entry, std::string& error,
                                    const std::atomic<bool>* cancel = nullptr);

// Looks at cancel every few MiB and fails with "cancelled" once it is set.
bool HashStream(Stream& stream, Sha256Digest& digest, std::string& error, const std::atomic<bool>* cancel = nullptr);
// How many bytes a long read or skip of one member goes between two looks at its cancel flag.
constexpr uint64_t kCancelLookBytes = 4ull << 20;
// What a reader says of an exception it caught: "out of memory" for an allocation failure, else the
// prefix and the exception's own text, so that each failure keeps its message.
std::string FailureText(const std::exception& e, const std::string& prefix = {});
// The whole stream, when its size is at most limit. A failure never leaves earlier content behind.
bool ReadAll(Stream& stream, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error);
// The same into memory the caller keeps, at least limit bytes of it; size is the number of bytes read.
bool ReadAll(Stream& stream, uint64_t limit, uint8_t* dest, uint64_t& size, std::string& error);

}  // namespace kvl::assets
