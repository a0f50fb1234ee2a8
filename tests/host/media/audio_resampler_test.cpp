/*
 * Feeds the resampler one second of a generated tone per device format and judges the result by
 * its length and its zero crossings, so no reference samples are needed. A format must be accepted
 * by configure before convert yields anything; the last test checks the refused case.
 */
#include <host/media/audio_resampler.h>

#include <QAudioFormat>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts sign changes between neighbours, with zero taken as positive. A sine changes sign twice
// per period, so one second at 1 kHz gives about 2000 whatever the amplitude.
int zeroCrossings(const std::vector<float>& samples)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    return crossings;
}

// One second of a 1 kHz tone in the device's format comes out as one second of the same tone at
// 44.1 kHz mono.
TEST(AudioResampler, ConvertsDeviceFormatsToTheTakesRateInMono)
{
    struct Case {
        int rate;
        int channels;
        QAudioFormat::SampleFormat format;
    };
    const Case cases[] = {{48000, 2, QAudioFormat::Int16},
                          {44100, 1, QAudioFormat::Float},
                          {16000, 1, QAudioFormat::Int32},
                          {22050, 2, QAudioFormat::UInt8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, format " << c.format);
        QAudioFormat format;
        format.setSampleRate(c.rate);
        format.setChannelCount(c.channels);
        format.setSampleFormat(c.format);
        host::AudioResampler resampler(44100);
        ASSERT_TRUE(resampler.configure(format));

        // Exactly one second of interleaved frames: 48000 Hz Int16 stereo takes 4 * 48000 = 192000
        // bytes. The loops below write every byte, so the buffer needs no clearing.
        QByteArray input(format.bytesPerFrame() * c.rate, Qt::Uninitialized);
        for (int frame = 0; frame < c.rate; ++frame) {
            const double value = 0.5 * std::sin(2 * std::numbers::pi * 1000 * frame / c.rate);
            for (int channel = 0; channel < c.channels; ++channel) {
                char* at = input.data() + frame * format.bytesPerFrame() + channel * format.bytesPerSample();
                switch (c.format) {
                case QAudioFormat::Int16: {
                    const auto v = static_cast<qint16>(value * 32767);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                case QAudioFormat::Int32: {
                    const auto v = static_cast<qint32>(value * 2147483647.0);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                // Unsigned samples are centred on 128, so the half-scale tone runs from about 64
                // to 191.
                case QAudioFormat::UInt8:
                    *at = static_cast<char>(static_cast<quint8>(128 + value * 127));
                    break;
                default: {
                    const auto v = static_cast<float>(value);
                    std::memcpy(at, &v, sizeof v);
                }
                }
            }
        }
        const std::vector<float> output = resampler.convert(input.constData(), input.size());
        // 200 samples are about 4.5 ms of slack on the length; a wrong rate or unmixed channels
        // would miss by thousands.
        EXPECT_NEAR(static_cast<double>(output.size()), 44100, 200);
        EXPECT_NEAR(zeroCrossings(output), 2000, 20);
    }
}

TEST(AudioResampler, RefusesFormatsItCantRead)
{
    host::AudioResampler resampler(44100);
    EXPECT_FALSE(resampler.configure(QAudioFormat()));
    // After a refused format, convert returns nothing rather than reading the bytes under some
    // assumed layout.
    EXPECT_TRUE(resampler.convert("abcd", 4).empty());
}

} // namespace
