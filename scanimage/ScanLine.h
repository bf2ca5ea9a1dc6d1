#pragma once

#include <QDataStream>

#include <cstdint>
#include <memory>

class ScanImage;

// The state of one line; the values appear in the console dump.
enum ScanLineStatus : int {
    ScanLineEmpty = 0,        // no data
    ScanLineCompressed = 2,   // deflated data only
    ScanLineDecompressed = 3, // deflated data and the samples, equal
    ScanLineRaw = 4,          // samples only; the only copy
};

// Process-wide settings read by the lines.
// Whether each line record of the stream being read begins with its mean and
// variance; the scanner-scan reader sets it from the file header.
extern bool lineStatisticsPresent;
// Whether subsample starts at sample step - 1 instead of 0; the line table
// sets it before each line it subsamples.
extern bool lineSubsampleFromStepEnd;

// One row of a 16-bit scanner scan channel, kept deflated and inflated only
// while its samples are read or changed.
//
// Stream record (in the stream's byte order): double mean, double variance
// (read only when lineStatisticsPresent is set, always written), a 32-bit
// length n and n bytes. An Empty line is the single byte '0'; any other line
// is its zlib data (level 5, ended by a full flush) of the samples as
// little-endian 16-bit words.
class ScanLine {
public:
    ScanLine();
    // Empty line of the given width.
    ScanLine(int width, int rawOffset, int tag, ScanImage* owner);
    // Empty or Raw line; a Raw line gets width zeroed samples (an Empty line
    // when they cannot be allocated).
    ScanLine(int width, int rawOffset, ScanLineStatus status, int tag, ScanImage* owner);
    virtual ~ScanLine();

    ScanLine(const ScanLine&) = delete;
    ScanLine& operator=(const ScanLine&) = delete;

    // Frees both buffers; statistics 0, status Empty. Keeps sampleCount,
    // rawOffset, owner and tag.
    void clear();
    // Deep copy of another line. False (this line cleared) when memory runs out.
    bool assign(const ScanLine& other);

    // Reads one record. False when the record is cut short, its length is
    // impossible, or its buffer cannot be allocated; the line is then Empty.
    bool read(QDataStream& stream);
    // Takes a record's contents once the stream has been read elsewhere: its
    // length word n and the n bytes after it (the statistics, when the
    // record has them, go in through setStatistics first). The line ends as
    // read would leave it; false (the line Empty) when memory runs out. n
    // must not be negative. With a holder the line keeps no copy: it points
    // into bytes, which holder keeps alive for as long as the line needs them.
    bool setRecord(const unsigned char* bytes, int n, std::shared_ptr<void> holder = nullptr);
    // For a Compressed line, what makeRaw does with the samples inflated into
    // place (sampleCount values), which holder keeps alive for as long as the
    // line holds them. False, with the line left as makeRaw leaves it, when
    // the deflated data is damaged or the line is not Compressed.
    bool makeRawIn(uint16_t* place, std::shared_ptr<void> holder);
    // Writes one record; a Raw line is compressed first. False when a Raw
    // line cannot be compressed (nothing is written then).
    bool write(QDataStream& stream);

    // Drops the samples, deflating them first when they are the only copy:
    // Raw and Decompressed become Compressed. False when a Raw line cannot
    // be deflated (the line stays Raw).
    bool compress();
    // Makes the samples available (Decompressed). buffer, when given, is an
    // array of sampleCount samples that the line takes over (and frees when
    // it does not need it). False for an Empty line, when memory runs out, or
    // when the deflated data is corrupt or too short: the line then stays
    // Compressed and holds no samples.
    bool decompress(uint16_t* buffer = nullptr);
    // Prepares the line for writing samples (Raw): Empty gets zeroed samples,
    // Compressed is inflated, Decompressed drops its deflated copy. False
    // when that fails; the line keeps its state.
    bool makeRaw();
    // For a Decompressed line hands over the samples (the caller frees them
    // with delete[]); the line becomes Compressed. Null otherwise.
    uint16_t* takeSamples();
    // For a Decompressed line frees the samples (Compressed).
    void dropSamples();

    // The sample at index, 0 outside the line or when no samples are held.
    uint16_t getSample(int index) const;
    // Store samples. The line must hold samples; a Decompressed line drops
    // its deflated copy first (becoming Raw) so that the change is kept.
    // False outside the line or without samples.
    bool setSample(int index, uint16_t value);
    bool setSamples(const uint16_t* source);

    // Mean and variance of the non-zero samples of a Raw line.
    void computeStatistics();
    // Keeps every step-th sample; the line ends Compressed with the new
    // sample count. False for a step below 1 or when the samples cannot be
    // had; an Empty line stays unchanged (true).
    bool subsample(int step);

    // Whether the buffers agree with the status and the row width.
    bool checkConsistency(int width, bool verbose) const;
    void printStatus() const;

    ScanLineStatus getStatus() const { return status; }
    // The deflated data was found not to inflate to a whole row.
    bool isDamaged() const { return inflateFailed; }
    int getSampleCount() const { return sampleCount; }
    const uint16_t* getSamples() const { return samples; }
    const unsigned char* getCompressedData() const { return compressedData; }
    int getCompressedLength() const { return compressedLength; }
    double getMean() const { return mean; }
    double getVariance() const { return variance; }
    void setStatistics(double m, double v) { mean = m; variance = v; }
    int getRawOffset() const { return rawOffset; }
    ScanImage* getOwner() const { return owner; }
    int getTag() const { return tag; }
    void setTag(int t) { tag = t; }

private:
    bool deflateSamples();
    // Whether the deflated data may hold a whole row; notes it damaged if not.
    bool canInflate();
    // Inflates the deflated data into target (sampleCount values); false,
    // the data noted damaged, when it does not make exactly one row.
    bool inflateTo(uint16_t* target);
    void freeSamples();
    void freeCompressed();

    ScanLineStatus status = ScanLineEmpty;
    unsigned char* compressedData = nullptr;
    int compressedLength = 0;
    // The deflated data was found corrupt: not inflated again on every read.
    bool inflateFailed = false;
    uint16_t* samples = nullptr;
    int sampleCount = 0;
    // Set when the deflated data or the samples live in memory the line
    // shares with other lines rather than in a block of its own.
    std::shared_ptr<void> compressedHolder;
    std::shared_ptr<void> samplesHolder;
    double mean = 0.0;
    double variance = 0.0;
    int rawOffset = 0;
    ScanImage* owner = nullptr;
    int tag = 0;
};
