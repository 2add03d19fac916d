// The host's plate EPS from band to file and back: ASCII base-85 in the
// host's layout, chunks of every kind of content deflated into one stream,
// the plate set's files whatever the bands and threads, the sinks called
// only on the calling thread, and the recogniser, which takes the host's own
// file and nothing else.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "realhost/platefile/Ascii85.h"
#include "realhost/platefile/PlateCompressor.h"
#include "realhost/platefile/PlateEpsReader.h"
#include "realhost/sink/PlateEpsSet.h"
#include "realhost/workers/WorkerPool.h"

namespace {

using realhost::PlateEpsLayout;
using realhost::PlateEpsReader;
using realhost::PlateGeometry;

// Unpacks a whole zlib stream through a 4096-byte buffer. The loop ends on the first result other
// than Z_OK, so cut input stops it with an error instead of running on, and only Z_STREAM_END,
// reached after zlib has checked the Adler-32, returns the samples.
std::string Inflate(const std::string& data)
{
    z_stream stream{};
    inflateInit(&stream);
    std::string out;
    char buffer[4096];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "inflate failed";
}

// Finish has to follow the last Write, since it completes the text with the end marker; even no
// bytes at all give a text that decodes as finished.
std::string Encode(const std::string& bytes)
{
    realhost::Ascii85Encoder encoder;
    std::string text;
    encoder.Write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text);
    encoder.Finish(text);
    return text;
}

// What the decoder makes of `text` fed in pieces of `piece` characters.
std::pair<realhost::Ascii85Decoder::State, std::string> Decode(const std::string& text, std::size_t piece)
{
    realhost::Ascii85Decoder decoder;
    std::string bytes;
    // Read returns how many characters it took, and the loop moves on by that number. It stops as
    // soon as the decoder leaves the Data state, whether finished or mismatched; `piece` must be
    // at least 1 or the loop would not advance.
    for (std::size_t done = 0; done < text.size() && decoder.state() == realhost::Ascii85Decoder::State::Data;)
        done += decoder.Read(text.data() + done, std::min(piece, text.size() - done), bytes);
    return {decoder.state(), bytes};
}

TEST(Ascii85Test, WhatTheEncoderWritesDecodesBackWhateverTheLengthAndPieces)
{
    // Lengths around the ends of a group and of a 72-digit line, zero runs.
    for (std::size_t length : {0, 1, 2, 3, 4, 5, 56, 57, 58, 59, 60, 115, 116, 117, 300}) {
        // Five digits hold four bytes, so 57 bytes are 14 groups and a rest of 2 digits, exactly
        // one line of 72, and 115 bytes fill exactly two. The zero fill leaves some groups all
        // zero, which are written as a single z, between groups broken by every seventh byte.
        for (const char fill : {'\0', '\x9c'}) {
            std::string bytes(length, fill);
            for (std::size_t i = 0; i < length; i += 7)
                bytes[i] = static_cast<char>(i * 31);
            SCOPED_TRACE("length " + std::to_string(length) + ", fill " + std::to_string(int{fill}));
            const std::string text = Encode(bytes);
            for (std::size_t piece : {std::size_t{1}, std::size_t{5}, text.size()}) {
                const auto [state, decoded] = Decode(text, piece);
                EXPECT_EQ(state, realhost::Ascii85Decoder::State::Finished);
                EXPECT_EQ(decoded, bytes);
            }
            // A line is at most a space and 72 digits. The percent sign is itself a base-85 digit,
            // so without the space a line of data could begin like a PostScript comment.
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(line.size() <= 73 && !line.starts_with("%")) << line;
        }
    }
}

TEST(Ascii85Test, OtherSpellingsOfTheSameBytesAreMismatches)
{
    // Eight zero bytes are two groups, each shortened to z. The cases below are variations on this
    // text, so it is pinned down first.
    const std::string zeros = Encode(std::string(8, '\0'));
    ASSERT_EQ(zeros, " zz~>\n");
    // Some of these would decode well in a tolerant reader. Five exclamation marks are the same
    // four zeros as z, and the last group !u gives the byte 3, which the encoder spells !r. The
    // digits s8W-! are the largest 32-bit number, so the same group ending in a double quote is
    // one too many.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"zeros as five digits", " !!!!!z~>\n"},
        {"no leading space", "zz~>\n"},
        {"two spaces", "  zz~>\n"},
        {"a line break inside a line", " z\n z~>\n"},
        {"white space before the end", " zz ~>\n"},
        {"a single last digit", " zz!~>\n"},
        {"a last group not spelled as the encoder would", " zz!u~>\n"},
        {"a digit out of range", " zz{!!!!~>\n"},
        {"a group over 32 bits", " s8W-\"~>\n"},
        {"no newline after the end", " zz~>x"},
        {"a line of 73 digits", " " + std::string(73, 'z') + "\n~>\n"},
    };
    // Pieces of 3 characters split groups of five digits, so the decoder has to keep its place in
    // the text between calls.
    for (const auto& [what, text] : cases)
        EXPECT_EQ(Decode(text, 3).first, realhost::Ascii85Decoder::State::Mismatch) << what;
}

// Samples of the kinds a plate holds, `size` bytes of each.
std::string FlatTints(std::size_t size, int width)
{
    std::string samples(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // With a width of 1000, columns 201 to 499 hold a tint that starts at 64 and rises by 9
        // every 37 rows, columns from 751 on are solid, and the rest is paper.
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        samples[i] =
            static_cast<char>(x > width / 5 && x < width / 2 ? 64 + (y / 37) * 9 : (x > width * 3 / 4 ? 255 : 0));
    }
    return samples;
}

// Lines of text: glyphs of a small alphabet in cells of 9 by 14 pixels.
std::string TextLines(std::size_t size, int width)
{
    std::string samples(size, '\0');
    // The seed is fixed and unsigned arithmetic wraps, so the same text comes out on every run.
    unsigned seed = 12345;
    // The extra cell covers a row's remainder: 1250 pixels are 138 whole cells and 8 pixels more.
    // New letters are drawn at the first pixel of each line of 14 rows, before any cell of that
    // line is used.
    std::vector<int> glyphOfCell(width / 9 + 1);
    for (std::size_t i = 0; i < size; ++i) {
        const int x = static_cast<int>(i % width);
        const int y = static_cast<int>(i / width);
        if (x == 0 && y % 14 == 0)
            for (int& glyph : glyphOfCell)
                glyph = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 26;
        const int glyph = glyphOfCell[x / 9];
        const int gx = x % 9;
        const int gy = y % 14;
        // A pixel depends only on the letter and its place in the cell, so equal letters repeat
        // exactly and give deflate matches to find. Rows 11 to 13 of each cell stay empty as the
        // space between lines.
        samples[i] = ((glyph * 7 + gx * 3 + gy * gy) % 5 < 2 && gy < 11) ? '\xff' : '\0';
    }
    return samples;
}

// The samples as a chunk of raw deflate at zlib's default level.
std::size_t DeflatedAtTheDefaultLevel(const std::string& samples)
{
    z_stream stream{};
    // Negative window bits ask for raw deflate without zlib's header and checksum, so that the
    // size compares with a chunk's bytes alone.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound is meant for a stream that is finished, and a sync flush adds an empty block of
    // its own, hence the spare 16 bytes.
    std::string out(deflateBound(&stream, static_cast<uLong>(samples.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(samples.data()));
    stream.avail_in = static_cast<uInt>(samples.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends on a whole byte without closing the stream, as a chunk must when others
    // follow it.
    deflate(&stream, Z_SYNC_FLUSH);
    deflateEnd(&stream);
    return out.size() - stream.avail_out;
}

TEST(ChunkDeflaterTest, ChunksOfAnyContentJoinIntoOneStreamOfTheirSamples)
{
    // Bytes that hardly compress, from a fixed seed. There are 70,000 of them because a stored
    // deflate block holds at most 65,535, so storing the chunk as it is takes more than one block.
    const std::string noise = [] {
        std::string bytes(70000, '\0');
        unsigned seed = 7;
        for (char& byte : bytes)
            byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
        return bytes;
    }();
    // Chunks of one value and size again with another value, and of the same value with another size, are
    // where a deflater that keeps what it made for such chunks goes wrong.
    const std::vector<std::pair<const char*, std::vector<std::string>>> streams = {
        {"one chunk of one sample", {std::string(1, '\x05')}},
        {"chunks of one value",
         {std::string(4096, '\0'), std::string(4096, '\x07'), std::string(4096, '\0'), std::string(4095, '\0'),
          std::string(4096, '\xff')}},
        {"flat tints", {FlatTints(300000, 1000), FlatTints(123457, 333)}},
        {"text and noise", {TextLines(200000, 1250), noise, TextLines(3, 1)}},
        {"everything in turn",
         {std::string(64, '\x10'), noise.substr(0, 9), FlatTints(5000, 50), std::string(64, '\x10'),
          TextLines(9000, 300)}},
    };
    for (const auto& [what, chunks] : streams) {
        SCOPED_TRACE(what);
        // One deflater serves all chunks of a stream, so whatever it keeps from one chunk is there
        // to spoil the next.
        realhost::ChunkDeflater deflater;
        realhost::PlateStream stream;
        // The stream is the header, the chunks in the order they were added, and the end. Add has
        // to see each chunk in that same order, since the checksum in the end part covers the
        // samples in sequence.
        std::vector<unsigned char> joined = stream.Header();
        std::string samples;
        for (const std::string& chunk : chunks) {
            realhost::DeflatedChunk deflated;
            deflater.Deflate(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), deflated);
            stream.Add(deflated);
            joined.insert(joined.end(), deflated.bytes.begin(), deflated.bytes.end());
            samples += chunk;
        }
        const std::vector<unsigned char> end = stream.End();
        joined.insert(joined.end(), end.begin(), end.end());
        const std::string data(joined.begin(), joined.end());
        // Inflating checks the Adler-32 of the samples at the stream's end.
        EXPECT_TRUE(Inflate(data) == samples) << "the stream is not its samples";
        // The stream's own check counts all the bytes written, header and end included, and not
        // just the chunks.
        EXPECT_EQ(stream.check().bytes, data.size());
        EXPECT_EQ(stream.check().crc, crc32_z(0, joined.data(), joined.size()));
    }
}

TEST(ChunkDeflaterTest, PlatesComeOutAboutAsSmallAsAtTheDefaultLevel)
{
    // Paper and tints no larger, text at most a tenth larger.
    const std::vector<std::tuple<const char*, std::string, double>> plates = {
        {"empty paper", std::string(262144, '\0'), 1.0},
        {"flat tints", FlatTints(262000, 1000), 1.0},
        {"text", TextLines(262500, 1250), 1.1},
    };
    for (const auto& [what, samples, most] : plates) {
        // A new deflater for each plate keeps the sizes independent of the contents tried before.
        realhost::ChunkDeflater deflater;
        realhost::DeflatedChunk deflated;
        deflater.Deflate(reinterpret_cast<const unsigned char*>(samples.data()), samples.size(), deflated);
        EXPECT_LE(static_cast<double>(deflated.bytes.size()),
                  most * static_cast<double>(DeflatedAtTheDefaultLevel(samples)))
            << what;
    }
}

TEST(ChunkDeflaterTest, OneValueThroughoutIsOnlyThat)
{
    using realhost::ChunkContent;
    // Sizes from 1 to 40 cover runs shorter than a machine word, whole words, and words with a few
    // bytes left over.
    for (std::size_t size = 1; size <= 40; ++size) {
        const std::string same(size, '\x33');
        EXPECT_EQ(realhost::ContentOf(reinterpret_cast<const unsigned char*>(same.data()), size),
                  ChunkContent::Uniform);
        // The odd byte visits each position, so a comparison that skips the first bytes or the
        // tail is caught. A single sample is left out, since it is uniform whatever its value.
        for (std::size_t changed = 0; changed < size && size > 1; ++changed) {
            std::string samples = same;
            samples[changed] = '\x34';
            EXPECT_NE(realhost::ContentOf(reinterpret_cast<const unsigned char*>(samples.data()), size),
                      ChunkContent::Uniform)
                << size << " samples, sample " << changed << " another";
        }
    }
}

TEST(WorkerPoolTest, RunsEveryTaskOnceAndThrowsTheFirstFailureAfterAllEnded)
{
    realhost::WorkerPool pool(4);
    // Twenty rounds give the threads a chance to interleave differently. In each, tasks 3, 13, 23,
    // 33 and 43 fail, yet a single exception reaches the caller.
    for (int run = 0; run < 20; ++run) {
        std::vector<std::atomic<int>> runs(50);
        std::atomic<int> ended = 0;
        EXPECT_THROW(pool.Run(runs.size(),
                              [&](std::size_t task) {
                                  ++runs[task];
                                  std::this_thread::yield();
                                  // Counted before the throw, so that failing tasks are among the
                                  // 50 as well. If Run threw before all tasks had ended, the count
                                  // read after it could be lower.
                                  ++ended;
                                  if (task % 10 == 3)
                                      throw std::runtime_error("task failed");
                              }),
                     std::runtime_error);
        EXPECT_EQ(ended.load(), 50);
        for (const auto& count : runs)
            ASSERT_EQ(count.load(), 1);
    }
    // A run of no tasks has to return at once without calling the function.
    pool.Run(0, [](std::size_t) { FAIL(); });
}

TEST(WorkerPoolTest, CancelDropsTheTasksNotBegunAndWhatFailed)
{
    // With only the calling thread, no task begins before the caller joins in.
    realhost::WorkerPool pool(1);
    // A plain counter is enough, because with a pool of one all tasks run on the calling thread.
    std::size_t ran = 0;
    pool.Start(100, [&](std::size_t) {
        ++ran;
        throw std::runtime_error("a task that fails");
    });
    // Start has only set the tasks up, so after Cancel none of the hundred has run and there is no
    // failure to report.
    pool.Cancel();
    EXPECT_EQ(ran, 0u);
    pool.Run(3, [&](std::size_t) { ++ran; });  // the pool serves on, without the dropped failure
    EXPECT_EQ(ran, 3u);
}

TEST(WorkerPoolTest, EndsOnlyAfterTheTasksItHandedOut)
{
    // Declared outside the block so that it outlives the pool, whose tasks write to it by
    // reference.
    std::vector<std::atomic<int>> state(200);  // 1 running, 2 ended
    {
        realhost::WorkerPool pool(6);
        // Nothing waits for these tasks but the pool's destructor at the end of the block. It may
        // drop tasks not begun, which stay 0, but one that has begun must reach 2. The short sleep
        // makes it likely that some are running at that moment.
        pool.Start(state.size(), [&](std::size_t task) {
            state[task] = 1;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            state[task] = 2;
        });
    }
    for (const auto& task : state)
        ASSERT_NE(task.load(), 1) << "a task still running after the pool ended";
}

// A page of four plates with coverage that differs per plate and row: two
// of short runs, one blank, one of flat tints. By default smaller than one
// compression chunk; a larger page is several.
struct PlateSetFixture {
    int kWidth = 37;
    int kHeight = 23;
    // Members are initialised in the order they are declared, so the width and height have to
    // stand before the geometry that reads them.
    PlateGeometry geometry{kWidth, kHeight, 26.64, 16.56, 72, {}};
    std::vector<std::string> planes;                         // whole-page coverage per plate
    std::shared_ptr<const realhost::HalftoneScreen> screen;  // the second plate's, when it has one

    PlateSetFixture(int width = 37, int height = 23) : kWidth(width), kHeight(height)
    {
        geometry.width = width;
        geometry.height = height;
        for (int plate = 0; plate < 3; ++plate) {
            std::string plane(kWidth * kHeight, '\0');
            // Plate 0 begins 0, 0, 1, 1, 2 and plate 1 begins 0, 0, 1, 2, 3. The second term adds
            // one every 4099 pixels, so it shifts the pattern on a large page and is zero
            // throughout the default page of 851 pixels.
            for (int i = 0; i < kWidth * kHeight; ++i)
                plane[i] = static_cast<char>(plate == 2 ? 0 : (i * (plate + 3) / 5 + i / 4099) % 256);
            planes.push_back(plane);
        }
        planes.push_back(FlatTints(static_cast<std::size_t>(kWidth) * kHeight, kWidth));
    }

    // The plates' files, with the page sent in bands of `bandRows`.
    std::vector<std::string> Encode(int bandRows, unsigned threads, std::vector<std::thread::id>* callers = nullptr,
                                    int raiseAtCall = 0) const
    {
        std::vector<std::string> files(planes.size());
        std::vector<realhost::PlateTarget> targets;
        // Counted without a lock, which holds only as long as the sinks are called on one thread.
        // Counting starts at 1, so the default `raiseAtCall` of 0 never raises.
        int calls = 0;
        for (std::size_t i = 0; i < planes.size(); ++i)
            targets.push_back({{"Job, page 1, Plate " + std::to_string(i), "Plate " + std::to_string(i)},
                               [&, i](const char* data, std::size_t size) {
                                   // The caller is noted before the raise, so the call that fails
                                   // is part of the list too.
                                   if (callers)
                                       callers->push_back(std::this_thread::get_id());
                                   if (++calls == raiseAtCall)
                                       throw std::runtime_error("disk full");
                                   files[i].append(data, size);
                               },
                               i == 1 ? screen : nullptr});
        // Declared after the files and the counter its sinks refer to, so when a sink raises, the
        // set is destroyed while they still exist.
        realhost::PlateEpsSet set(std::move(targets), threads);
        set.Begin(geometry);
        // Bands go from top to bottom without gaps, between Begin and End; the last is cut to the
        // rows left, so 23 rows in bands of 5 end with one of 3.
        for (int top = 0; top < kHeight; top += bandRows) {
            realhost::PlateBand band;
            band.top = top;
            band.rows = std::min(bandRows, kHeight - top);
            for (const std::string& plane : planes)
                band.planes.push_back(reinterpret_cast<const unsigned char*>(plane.data()) + top * kWidth);
            set.Band(band);
        }
        set.End();
        return files;
    }
};

// The image data of a plate file, when the reader takes it as the host's.
std::optional<std::string> ImageDataOf(const std::string& file, PlateEpsLayout* layout = nullptr)
{
    std::istringstream in(file);
    PlateEpsReader reader(in);
    // The header comes first, because reading the image data needs the layout found in it.
    const auto header = reader.ReadHeader();
    if (!header)
        return std::nullopt;
    // Handed out as soon as the header is accepted, so the caller's layout may be filled even when
    // the image data is then refused.
    if (layout)
        *layout = *header;
    std::string data;
    if (!reader.ReadImageData(*header, [&](const unsigned char* bytes, std::size_t size) {
            data.append(reinterpret_cast<const char*>(bytes), size);
        }))
        return std::nullopt;
    return data;
}

TEST(PlateEpsSetTest, EachPlateIsItsInkAsGrayWhateverTheBandsAndThreads)
{
    // The large page has 700,000 pixels a plate. Bands of 290 cut it into 290, 290 and 120 rows,
    // while bands of 700 send it whole.
    for (const auto& [page, bandRows] : std::vector<std::pair<PlateSetFixture, int>>{
             {{}, 1}, {{}, 5}, {{}, 23}, {{1000, 700}, 700}, {{1000, 700}, 290}}) {
        // The files made with one thread are the reference; those made with 3 and 8 have to match
        // them byte for byte.
        const std::vector<std::string> oneThread = page.Encode(bandRows, 1);
        for (unsigned threads : {3u, 8u}) {
            SCOPED_TRACE("bands of " + std::to_string(bandRows) + " rows, " + std::to_string(threads) + " threads");
            std::vector<std::thread::id> callers;
            EXPECT_TRUE(page.Encode(bandRows, threads, &callers) == oneThread) << "the files depend on the threads";
            for (std::thread::id caller : callers)
                ASSERT_EQ(caller, std::this_thread::get_id()) << "a sink called on a worker thread";
        }
        for (std::size_t plate = 0; plate < oneThread.size(); ++plate) {
            SCOPED_TRACE("bands of " + std::to_string(bandRows) + " rows, plate " + std::to_string(plate));
            PlateEpsLayout layout;
            const auto data = ImageDataOf(oneThread[plate], &layout);
            ASSERT_TRUE(data);
            EXPECT_EQ(layout.width, page.kWidth);
            EXPECT_EQ(layout.height, page.kHeight);
            EXPECT_EQ(layout.inkName, "Plate " + std::to_string(plate));
            // Compared with == inside EXPECT_TRUE, so that a failure does not print hundreds of
            // thousands of bytes.
            EXPECT_TRUE(Inflate(*data) == page.planes[plate]) << "the plate's pixels changed";
        }
    }
}

TEST(PlateEpsSetTest, AScreenedPlateIsItsHalftonesBitsWhateverTheBandsAndThreads)
{
    // Rows of 1000 pixels (125 bytes of bits) and of 37 (5 bytes, three
    // bits of padding), in bands that start at any row.
    for (const auto& [size, bandRows] :
         std::vector<std::pair<std::pair<int, int>, int>>{{{37, 23}, 5}, {{1000, 700}, 290}}) {
        PlateSetFixture page(size.first, size.second);
        page.screen = std::make_shared<const realhost::HalftoneScreen>(
            realhost::ScreenParameters{72, 9, 15, realhost::DotShape::Round});
        const std::vector<std::string> oneThread = page.Encode(bandRows, 1);
        EXPECT_TRUE(page.Encode(bandRows, 3) == oneThread) << "the files depend on the threads";
        // Each row is padded to whole bytes: 37 pixels take 5 bytes, so 23 rows take 115, and 1000
        // by 700 pixels take 87,500.
        std::string bits(realhost::PackedRowBytes(page.kWidth) * static_cast<std::size_t>(page.kHeight), '\0');
        // The expected bits come from screening the whole page in one call from row 0. The set
        // screens band by band, so its dots match only if they are placed by the row on the page
        // and not by the row in the band.
        page.screen->Screen(reinterpret_cast<const unsigned char*>(page.planes[1].data()), page.kWidth, 0, page.kHeight,
                            reinterpret_cast<unsigned char*>(bits.data()));
        for (std::size_t plate = 0; plate < oneThread.size(); ++plate) {
            SCOPED_TRACE("plate " + std::to_string(plate));
            PlateEpsLayout layout;
            const auto data = ImageDataOf(oneThread[plate], &layout);
            ASSERT_TRUE(data);
            // Only the second plate was given a screen; the others in the same set must stay at 8
            // bits.
            EXPECT_EQ(layout.bitsPerSample, plate == 1 ? 1 : 8);
            EXPECT_TRUE(Inflate(*data) == (plate == 1 ? bits : page.planes[plate]));
        }
    }
}

TEST(PlateEpsSetTest, ASinkThatRaisesEndsThePlateSetWithNothingLeftRunning)
{
    const PlateSetFixture page;
    // A run without failure counts the sink calls, and the loop below then fails at each of them
    // in turn, from the first to the last. This relies on every run making the same number of
    // calls.
    const std::size_t calls = [&] {
        std::vector<std::thread::id> callers;
        page.Encode(1, 4, &callers);
        return callers.size();
    }();
    for (std::size_t raiseAt = 1; raiseAt <= calls; ++raiseAt) {
        std::vector<std::thread::id> callers;
        EXPECT_THROW(page.Encode(1, 4, &callers, static_cast<int>(raiseAt)), std::runtime_error);
        // Exactly as many calls as the failing one's number means that no sink was called after
        // it, not even while the set was being destroyed.
        EXPECT_EQ(callers.size(), raiseAt) << "the plate set went on after a sink raised";
    }
}

TEST(PlateEpsSetTest, HeaderHoldsPlainDscText)
{
    PlateGeometry geometry{2, 2, 1, 1, 144, {}};
    // The ink name has a two-byte UTF-8 letter, a control character and far more text than a line
    // can hold; the title has a line feed, which would otherwise end its line early, and
    // parentheses and a backslash, which are kept.
    const PlateEpsLayout layout = realhost::PlateEpsLayoutOf(
        geometry, {"Job (draft) \\ 2, page 1, Gold\nLeaf", std::string("Gr\xc3\xbcn\x01") + std::string(300, 'x')});
    const std::string header = realhost::PlateEpsHeader(layout);
    EXPECT_NE(header.find("\n%%Title: Job (draft) \\ 2, page 1, Gold?Leaf\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\n%%Creator: Tarnwick host\n"), std::string::npos);
    // Each byte that is not printable ASCII becomes one question mark, so the two-byte letter
    // gives two.
    const std::size_t plateColor = header.find("\n%%PlateColor: Gr??n?x");
    ASSERT_NE(plateColor, std::string::npos);
    // The found position is that of the line feed before the line, hence the 1 taken off. The
    // keyword with its colon and space takes 14 characters, which leaves 241 of the name's 306.
    EXPECT_EQ(header.find('\n', plateColor + 1) - plateColor - 1, 255u) << "a DSC line holds 255 characters";
}

TEST(PlateEpsReaderTest, TakesTheHostsOwnFileAndNothingElse)
{
    const std::string plate = PlateSetFixture().Encode(4, 2)[0];
    // The unchanged file has to be accepted first; otherwise the refusals below would prove
    // nothing.
    ASSERT_TRUE(ImageDataOf(plate));
    // The data starts right after the 6 characters of the image operator and its line feed.
    const std::size_t dataStart = plate.find("image\n") + 6;
    const std::size_t dataEnd = plate.find("~>\n");
    const std::size_t trailer = plate.find("% header and ");
    const auto changed = [&](std::size_t at, char to) {
        std::string file = plate;
        file.at(at) = to;
        return file;
    };
    // Changes the first match only. Text that is not found makes std::string::replace throw, so a
    // case cannot pass by testing an unchanged file.
    const auto replaced = [&](const std::string& what, const std::string& with) {
        std::string file = plate;
        file.replace(file.find(what), what.size(), with);
        return file;
    };
    // Several cases mean the same to a PostScript interpreter and are still refused, since the
    // host has one spelling for each value: 037 for 37, 26.640 for 26.64, or a header line ending
    // in CRLF. The changed digits pick another character when the file already has the intended
    // one, so that the file really differs.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"other PostScript", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 10 10 rectfill showpage\n"},
        {"another creator", replaced("%%Creator: Tarnwick host", "%%Creator: Tarnwick hose")},
        {"no signature", replaced("% Tarnwick host plate, layout 2\n", "")},
        {"a width the bounding box does not fit", replaced("/Width 37", "/Width 38")},
        {"a size of no pixels", replaced("/Width 37", "/Width 0")},
        {"a size too large", replaced("/Width 37 /Height 23", "/Width 37 /Height 99999999")},
        {"a bounding box off by a point", replaced("%%BoundingBox: 0 0 27 17", "%%BoundingBox: 0 0 27 18")},
        {"a padded number", replaced("/Width 37", "/Width 037")},
        {"a changed data digit", changed(dataStart + 10, plate[dataStart + 10] == '!' ? '"' : '!')},
        {"a data line split", replaced("\n ", "\n\n ")},
        {"cut inside the data", plate.substr(0, (dataStart + dataEnd) / 2)},
        {"cut before the trailer", plate.substr(0, trailer)},
        {"cut at the end", plate.substr(0, plate.size() - 1)},
        {"a byte after the end", plate + "\n"},
        {"another size in the check", replaced("% header and ", "% header and 1")},
        {"a changed title", replaced("Job, page 1", "Job, page 2")},
        {"a changed trim box", replaced("/TrimBox [0 0 26.64 16.56]", "/TrimBox [0 0 26.64 15.56]")},
        {"a padded box corner", replaced("/TrimBox [0 0 26.64 16.56]", "/TrimBox [0 0 26.640 16.56]")},
        {"a box of three corners", replaced("/ArtBox [0 0 26.64 16.56]", "/ArtBox [0 26.64 16.56]")},
        {"another CRC", changed(plate.find("CRC-32 ") + 7, plate[plate.find("CRC-32 ") + 7] == '0' ? '1' : '0')},
        {"a changed trailer", replaced("showpage", "copypage")},
        {"a header line in CRLF", replaced("%%Pages: 1\n", "%%Pages: 1\r\n")},
    };
    // A refusal may come from the header or from the image data; ImageDataOf gives no value for
    // either.
    for (const auto& [what, file] : cases)
        EXPECT_FALSE(ImageDataOf(file)) << what;
}

}  // namespace
