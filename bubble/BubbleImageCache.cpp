// The ".int" cache file of a bubble image: the memory image of its header,
// display codes and range tiles. A file is built under the name ".create.int"
// and takes the name ".int" only once every column has been computed, so a
// file under the ".int" name is complete and is mapped read-only by any
// number of windows and programs.
//
// The builder of a ".create.int" makes it exclusively and holds a lock on it
// while it lives; another window or program that finds the file tells a live
// builder (lock held: the file is left alone) from a file left by a builder
// that stopped (lock free: the file is deleted). The file's blocks are
// reserved before it is mapped, so that a full disk is found while creating
// the file rather than by a write into the mapping.

#include "bubble/BubbleImage.h"

#include "math/Strings.h"
#include "platform/MappedFile.h"
#include "platform/Paths.h"
#include "scanimage/MappedStorage.h"
#include "services/MessageKind.h"

#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

using orv::platform::MappedFile;

unsigned char* BubbleImage::open(const std::string& cachePath, int columns, int rows)
{
    if (intensityArray)
        return intensityArray;
    path = orv::platform::toForwardSlashes(cachePath);
    width = columns;
    height = rows;
    createOrMap();
    if (tileSize > 0)
        tilesAcross = (width + tileSize - 1) / tileSize;
    return intensityArray;
}

void BubbleImage::createOrMap()
{
    if (path.empty())
        noFile = true;
    const QFileInfo info(QString::fromStdString(path));
    if (noFile || replaceExisting || !info.exists()) {
        createCacheFile();
        return;
    }

    fileSize = info.size();
    mappedExisting = true;
    const int askedWidth = width;
    const int askedHeight = height;
    if (fileSize > 0 && fileSize <= INT_MAX) {
        headerBlock = static_cast<unsigned char*>(mapFileView(path.c_str(), 0, static_cast<int>(fileSize), false, true));
        mappedThroughRegistry = headerBlock != nullptr;
    }

    if (readHeader()) {
        if (width == askedWidth && height == askedHeight) {
            const long long pixels = static_cast<long long>(width) * height;
            const long long tiles = tileSize > 0 ? 2LL * tilesAcross * getTilesDown() : 0;
            // A file shorter than its header promises gives no codes.
            if (pixels + tiles <= fileSize - headerSize) {
                intensityArray = headerBlock + headerSize;
                if (tileSize > 0)
                    rangeArray = reinterpret_cast<std::uint16_t*>(intensityArray + pixels);
            }
        } else {
            fileVersion = 0;
            noFile = true;
        }
        return;
    }

    // Unknown version: the image works in memory, and the file is deleted
    // when the image goes unless every column was computed by then.
    fileVersion = 0;
    if (headerBlock)
        unmapFileView(path.c_str(), headerBlock, static_cast<int>(fileSize));
    headerBlock = nullptr;
    mappedThroughRegistry = false;
    width = askedWidth;
    height = askedHeight;
    const int across = tileSize > 0 ? (width + tileSize - 1) / tileSize : 0;
    if (allocateArrays(width, height, across, getTilesDown()))
        settlePath = path;
}

void BubbleImage::createCacheFile()
{
    if (static_cast<long long>(width) * height <= 0)
        return;
    headerSize = bubbleHeaderSize;
    // The tiles are part of the file's size, so their count is needed now.
    tilesAcross = tileSize > 0 ? (width + tileSize - 1) / tileSize : 0;
    const long long pixels = static_cast<long long>(width) * height;
    const long long tileBytes = 2LL * tilesAcross * getTilesDown();
    fileSize = headerSize + pixels + tileBytes;

    auto inMemory = [this]() { allocateArrays(width, height, tilesAcross, getTilesDown()); };
    if (noFile) {
        inMemory();
        return;
    }

    const std::string createPath = changeExtension(path, ".create.int");
    path = createPath;
    auto file = std::make_unique<MappedFile>();
    if (!file->createNew(createPath)) {
        if (file->lastErrorCode() == EEXIST) {
            // Another window or program builds this cache, or a build was
            // broken off. Only a file whose builder is gone is deleted.
            MappedFile other;
            if (other.open(createPath, true, false) && other.tryLockExclusive() && other.isStillAt(createPath))
                std::remove(createPath.c_str());
        }
        // Otherwise the folder cannot be written: the image lives in memory.
        inMemory();
        return;
    }
    if (!file->tryLockExclusive() || !file->isStillAt(createPath)) {
        // Taken for a stale file by another program in the instant between
        // making and locking it: leave it to that program.
        inMemory();
        return;
    }

    void* view = nullptr;
    if (fileSize <= INT_MAX && file->reserve(fileSize))
        view = file->map(0, fileSize, true);
    if (!view) {
        bubbleMessage(
            formatMessage("Failed to create bubble file %s !\nDisk Full?", createPath.c_str()), MessageInformation);
        fileVersion = 0;
        std::remove(createPath.c_str());
        file.reset();
        inMemory();
        return;
    }

    // The reserved file reads as zeros: codes of columns not yet computed
    // are 0 and the header area is empty.
    headerBlock = static_cast<unsigned char*>(view);
    cacheFile = std::move(file);
    settlePath = createPath;
    writeHeader();
    intensityArray = headerBlock + headerSize;
    rangeArray = reinterpret_cast<std::uint16_t*>(intensityArray + pixels);
    if (tileBytes > 0)
        std::memset(rangeArray, 0xFF, static_cast<size_t>(tileBytes));
    filledArray = new (std::nothrow) unsigned char[static_cast<size_t>(width)]();
}

void BubbleImage::settleCacheFile()
{
    if (!filledArray || noFile || settlePath.empty())
        return;
    if (!allColumnsFilled()) {
        std::remove(settlePath.c_str());
        return;
    }
    const auto marker = settlePath.rfind(".create");
    if (marker == std::string::npos)
        return;
    const std::string finalPath = settlePath.substr(0, marker) + ".int";
    // The codes reach the disk before the file takes the name that says it
    // is complete: a crash never leaves a ".int" whose pages were lost.
    if (cacheFile && headerBlock && !MappedFile::sync(headerBlock, fileSize)) {
        std::remove(settlePath.c_str());
        return;
    }
    // The rename replaces an unusable ".int" of the same name in one step.
    if (std::rename(settlePath.c_str(), finalPath.c_str()) != 0)
        std::remove(settlePath.c_str());
}

void BubbleImage::freeData()
{
    // Decided while this image still holds the builder's lock, so that no
    // other program takes the file for a stale one in between.
    settleCacheFile();
    if (headerBlock) {
        if (mappedThroughRegistry)
            unmapFileView(path.c_str(), headerBlock, static_cast<int>(fileSize));
        else if (cacheFile)
            MappedFile::unmap(headerBlock, fileSize);
    } else {
        if (intensityArray) {
            std::cout << "Deleting intensityArray" << std::endl;
            delete[] intensityArray;
        }
        if (rangeArray) {
            std::cout << "Deleting rangeArray" << std::endl;
            delete[] rangeArray;
        }
    }
    cacheFile.reset();
    if (filledArray) {
        std::cout << "Deleting filledArray" << std::endl;
        delete[] filledArray;
    }
}
