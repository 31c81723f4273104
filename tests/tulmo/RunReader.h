// Runs one reader on bytes and returns what it wrote to standard output.
#pragma once

#include "ImageFixtures.h"
#include "common/tulmo/ImageLoader.h"

#include <gtest/gtest.h>
#include <string>

using Reader = void (ImageLoader::*)(FILE*, int32_t);

inline std::string runReader(ImageLoader& loader, Reader reader, const Bytes& bytes, int32_t user = 0)
{
    FILE* file = openBytes(bytes);
    testing::internal::CaptureStdout();
    (loader.*reader)(file, user);
    std::string output = testing::internal::GetCapturedStdout();
    std::fclose(file);
    return output;
}

inline Bytes bufferOf(const ImageLoader& loader, size_t size)
{
    return loader.pixels == nullptr ? Bytes() : Bytes(loader.pixels, loader.pixels + size);
}

// Every value the reports carried, in order; every report must carry `user`.
inline std::vector<float> reportedPercents(int32_t user)
{
    std::vector<float> percents;
    for (const ProgressReport& report : progressReports) {
        EXPECT_EQ(report.user, user);
        percents.push_back(report.percent);
    }
    return percents;
}
