#pragma once
// Which of many 64-bit hashes lie within a number of bits of one another, without testing
// every pair. Two hashes within t bits agree entirely on at least one of t + 1 disjoint
// chunks of their bits (t differing bits cannot touch all t + 1 chunks), so only hashes
// sharing a chunk's value are ever compared.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::vision {

// How many bits of the two hashes differ, counted by the processor's own instruction
// where it has one.
int hamming_distance(std::uint64_t a, std::uint64_t b);

class CloseHashes {
public:
    // Thresholds below 0 find nothing; from 64 on, every pair is close.
    CloseHashes(const std::vector<std::uint64_t>& hashes, int threshold);

    // The indexes after `i` whose hashes lie within the threshold of hashes[i], ascending.
    std::vector<std::size_t> close_after(std::size_t i) const;

    // Calls visit(j) for indexes j other than `i` whose hashes lie within the threshold,
    // each at least once, until visit answers false.
    template <class Visit>
    void for_each_close(std::size_t i, Visit visit) const {
        std::vector<std::uint32_t> places;
        for (const Chunk& chunk : chunks_) {
            close_places(chunk, i, chunk.first[i], places);
            for (std::uint32_t place : places) {
                std::uint32_t j = chunk.order[place];
                if (j != i && !visit(std::size_t{j})) return;
            }
        }
    }

private:
    // One chunk's buckets: the indexes ordered by the chunk's value, then by index, with
    // their hashes in that order; for each index its place in that order and its bucket's
    // first place and end.
    struct Chunk {
        std::vector<std::uint32_t> order;
        std::vector<std::uint64_t> hashes;
        std::vector<std::uint32_t> place, first, end;
    };

    // The places from `from` to the end of i's bucket whose hashes are close to i's.
    void close_places(const Chunk& chunk, std::size_t i, std::uint32_t from, std::vector<std::uint32_t>& places) const;
    Chunk make_chunk(const std::vector<std::uint64_t>& hashes, int low_bit, int width) const;

    std::uint32_t size_;
    int threshold_;
    std::vector<Chunk> chunks_;
};

}  // namespace orvane::vision
