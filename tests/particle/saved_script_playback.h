#pragma once
// Saved scripts that play as the scripts they were loaded from, for the tests of both builds
// (each plays with its own beam update): the scripts (the corpus, the lines of one time that
// Save once reordered, scripts generated in the build's language), the compile, save and
// compile of each, and both emitters played on the same random sequence and the same clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/build_variant.h"
#include "core/frame_clock.h"
#include "tests/particle/emitter_test_support.h"
#include "tests/particle/particle_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/work_folder.h"

namespace lumi::test {

// Scripts of this build's language from a seeded sequence: one or two beams whose events
// crowd onto a few times across kinds (COLOR among the channel lines), written in any order
// or grouped by kind in any order of the kinds, fading or not, at INITIAL, FINAL and between,
// with RANDOM values. A saved text draws its RANDOM times in the order it writes them, so a
// list of events holds one RANDOM time at most and the two lists stand in the order the
// writer gives them: both compiles then draw the same times.
class ScriptGenerator {
public:
    explicit ScriptGenerator(std::uint32_t seed) : random_(seed) {}

    std::string Next() {
        std::string text = "PARTICLEEMITTER \"generated\" 1\n{\n";
        for (int beams = 1 + Below(2); beams > 0; --beams) text += Beam();
        return text + "}\n";
    }

private:
    struct line_t {
        std::string keyword;
        std::string text;
    };

    int Below(int count) { return static_cast<int>(random_() % static_cast<std::uint32_t>(count)); }
    bool Chance(int percent) { return Below(100) < percent; }
    std::string Pick(const std::vector<std::string>& texts) {
        return texts[static_cast<std::size_t>(Below(static_cast<int>(texts.size())))];
    }
    // A whole number from `low` to `high` in steps of `step`, or a RANDOM of two.
    std::string Number(int low, int high, int step = 1) {
        auto one = [&] { return std::to_string(low + step * Below((high - low) / step + 1)); };
        return Chance(25) ? "RANDOM(" + one() + "," + one() + ")" : one();
    }
    std::string Channel() {
        const std::vector<std::string> values = {"0", "0.25", "0.5", "0.75", "1"};
        return Chance(25) ? "RANDOM(" + Pick(values) + "," + Pick(values) + ")" : Pick(values);
    }

    std::string ParticleValue(const std::string& keyword) {
        if (keyword == "COLOR") {
            const std::string rgb = Channel() + "," + Channel() + "," + Channel();
            return Chance(50) ? "RGB(" + rgb + ")" : "RGBA(" + rgb + "," + Channel() + ")";
        }
        if (keyword.find("COLOR") != std::string::npos || keyword == "ALPHA") return Channel();
        if (keyword.find("SIZE") == 0) return Number(1, 24);
        if (keyword == "VELOCITY") return "XYZ(" + Number(-30, 30) + "," + Number(-30, 30) + "," + Number(-5, 5) + ")";
        if (keyword.find("VELOCITY") == 0 || keyword == "SPEED") return Number(-30, 30);
        if (keyword == "EVENTTIMER") return Pick({"0", "0.25"});
        return Number(-180, 180, 15);  // ANGLE, SPIN, MOTIONANGLE
    }

    std::vector<line_t> ParticleLines() {
        std::vector<std::string> keywords = {"COLOR", "COLOR",     "REDCOLOR",  "GREENCOLOR", "BLUECOLOR",
                                             "ALPHA", "ALPHA",     "SIZE",      "SIZE",       "SIZEX",
                                             "SIZEY", "VELOCITY",  "VELOCITYX", "VELOCITYY",  "VELOCITYZ",
                                             "SPEED", "ANGLE",     "SPIN",      "EVENTTIMER"};
        if (!lumi::kLegacy) keywords.push_back("MOTIONANGLE");
        std::vector<line_t> lines;
        bool randomTime = false;
        for (int count = 3 + Below(10); count > 0; --count) {
            const std::string keyword = Pick(keywords);
            std::string time = Pick({"INITIAL ", "AT 0 ", "AT 0.25 ", "AT 0.5 ", "AT 0.75 ", "FINAL ", "AT 1 "});
            if (!randomTime && Chance(10)) {
                randomTime = true;
                time = "AT RANDOM(" + Pick({"0", "0.25", "0.5"}) + "," + Pick({"0.5", "0.75", "1"}) + ") ";
            }
            const bool fade = time != "INITIAL " && keyword != "EVENTTIMER" && Chance(50);
            lines.push_back({keyword, (fade ? "FADE SO " : "") + time + keyword + " = " + ParticleValue(keyword)});
        }
        return lines;
    }

    std::vector<line_t> BeamLines() {
        std::vector<std::string> keywords = {"EMITSPEED", "NUMPARTICLES", "EVENTTIMER"};
        if (!lumi::kLegacy) keywords.insert(keywords.end(), {"EMITANGLE", "BEAMPOS"});
        std::vector<line_t> lines;
        bool randomTime = false;
        for (int count = Below(7); count > 0; --count) {
            const std::string keyword = Pick(keywords);
            if (keyword == "EVENTTIMER") {
                // Back to an earlier time, so that the beam's timeline repeats.
                lines.push_back({keyword, Pick({"AT 1.5 ", "AT 2 "}) + "EVENTTIMER = " + Pick({"0", "0.5"})});
                continue;
            }
            std::string time = Pick({"INITIAL ", "AT 0.5 ", "AT 1 ", "AT 1.5 ", "AT 2 "});
            if (!randomTime && Chance(15)) {
                randomTime = true;
                time = "AT RANDOM(0.5,1.5) ";
            }
            const bool fade = time != "INITIAL " && Chance(50);
            std::string value = keyword == "EMITSPEED"      ? Number(0, 60)
                                : keyword == "NUMPARTICLES" ? Number(2, 16)
                                : keyword == "EMITANGLE"    ? Number(-180, 180, 30)
                                                            : "XYZ(" + Number(-20, 20) + "," + Number(-20, 20) + ",0)";
            lines.push_back({keyword, (fade ? "FADE SO " : "") + time + keyword + " = " + value});
        }
        return lines;
    }

    // The lines in any order, or grouped by keyword with the keywords in any order.
    std::string Lines(std::vector<line_t> lines, const std::string& indent) {
        std::shuffle(lines.begin(), lines.end(), random_);
        if (Chance(50)) {
            std::vector<std::string> keywords;
            for (const line_t& line : lines)
                if (std::find(keywords.begin(), keywords.end(), line.keyword) == keywords.end())
                    keywords.push_back(line.keyword);
            auto rank = [&](const line_t& line) { return std::find(keywords.begin(), keywords.end(), line.keyword); };
            std::stable_sort(lines.begin(), lines.end(),
                             [&](const line_t& a, const line_t& b) { return rank(a) < rank(b); });
        }
        std::string text;
        for (const line_t& line : lines) text += indent + line.text + "\n";
        return text;
    }

    std::string Beam() {
        std::string text = "\tPARTICLEBEAM \"b\"\n\t{\n\t\tTEXTURE = \"particles/dot.png\"\n";
        text += "\t\tNUMPARTICLES = " + std::to_string(4 + Below(9)) + "\n";
        text += "\t\tEMITRATE = " + std::to_string(6 + Below(15)) + "\n";
        text += "\t\tLIFETIME = " + Pick({"1", "0.75", "RANDOM(0.5,1.5)"}) + "\n";
        text += "\t\tEMITSPEED = RANDOM(10,40)\n\t\tEMITANGLE = RANDOM(-180,180)\n";
        text += "\t\tEMITRADIUS = XYZ(RANDOM(-4,4),0,0)\n\t\tGRAVITY = XYZ(0," + Number(-20, 20) + ",0)\n";
        if (Chance(25)) text += "\t\tLOCKASPECT = FALSE\n";
        const std::string particle = "\t\tPARTICLE\n\t\t{\n" + Lines(ParticleLines(), "\t\t\t") + "\t\t}\n";
        const std::string beamEvents = Lines(BeamLines(), "\t\t");
        text += lumi::kLegacy ? particle + beamEvents : beamEvents + particle;
        return text + "\t}\n";
    }

    std::mt19937 random_;
};

// Lines of one time whose order Save once changed. As written: alpha stays 1; alpha reaches 0
// at death; green stays 0 from mid-life on.
inline const char* const kSameTimeScripts[] = {
    "INITIAL COLOR = RGBA(1,1,1,1)\nINITIAL ALPHA = 1\nFADE SO FINAL ALPHA = 0\n",
    "INITIAL ALPHA = 1\nFADE SO FINAL ALPHA = 0\nINITIAL REDCOLOR = 1\nFADE SO AT 0.5 REDCOLOR = 0\n",
    "INITIAL COLOR = RGBA(1,1,1,1)\nAT 0.5 COLOR = RGB(1,0,0)\nAT 0.5 GREENCOLOR = 1\nFADE SO FINAL GREENCOLOR = 0\n",
};

// The script with the numbers that the reader draws once and Save writes as drawn (REFPOINT,
// a sound's numbers) fixed at their first bound: the saved text draws nothing for them, so
// only then do both compiles draw the event times alike.
inline std::string FixedDrawnOnceValues(const std::string& script) {
    static const std::regex kDrawnOnce("REFPOINT|SOUNDVOLUME|SOUNDMINDISTANCE|SOUNDMAXDISTANCE", std::regex::icase);
    static const std::regex kRandom(R"(RANDOM\(([^,()]+),[^()]*\))", std::regex::icase);
    std::istringstream lines(script);
    std::string text;
    for (std::string line; std::getline(lines, line);)
        text += (std::regex_search(line, kDrawnOnce) ? std::regex_replace(line, kRandom, "$1") : line) + "\n";
    return text;
}

// The corpus, the scripts of kSameTimeScripts and 300 generated ones.
inline std::vector<std::string> PlaybackScripts() {
    std::vector<std::string> scripts;
    for (const std::string& name : CorpusNames()) scripts.push_back(FixedDrawnOnceValues(CorpusScript(name)));
    for (const char* lines : kSameTimeScripts)
        scripts.push_back(Script("PARTICLEBEAM \"b\" {\nNUMPARTICLES = 8 EMITRATE = 10 LIFETIME = 1\n"
                                 "PARTICLE {\nINITIAL SIZE = 4\n" +
                                 std::string(lines) + "}\n}"));
    ScriptGenerator generator(20240611);
    for (int i = 0; i < 300; ++i) scripts.push_back(generator.Next());
    return scripts;
}

// After each frame: every live particle of every beam, its colour, alpha, size and position.
using played_frames_t = std::vector<std::vector<float>>;

// The emitter's beams played with this build's beam update for 3 s of frames of 40 ms, on a
// fresh frame clock and the random sequence of seed 1, drawn at (200, 150).
inline played_frames_t Played(CParticleEmitter& emitter) {
    constexpr std::uint32_t kFrameMs = 40;
    played_frames_t frames;
    ResetFrameClock();
    {
        FakeClock clock(1000);
        TickFrameClock(clock, 0);
        SeedParticleRandom(1);
        const float* at = emitter.GetCurPosition();
        for (int frame = 0; frame < 75; ++frame) {
            TickFrameClock(clock, kFrameMs);
            std::vector<float> values;
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(emitter.GetBeamCount()); ++i) {
                CParticleBeam& beam = *emitter.GetBeam(i);
                beam.SetTimeScale(emitter.GetEmitterRate());
                beam.Update(kFrameMs / 1000.0f, 200.0f + at[0], 150.0f + at[1], at[2], 0, 1.0f, 0.0f, 0.0f);
                for (const CParticle* p : LiveParticles(beam))
                    values.insert(values.end(),
                                  {p->color.r, p->color.g, p->color.b, p->color.a, p->size.value, p->sizeX.value,
                                   p->sizeY.value, p->position.x, p->position.y, p->position.z, p->emitterPosition.x,
                                   p->emitterPosition.y, p->emitterPosition.z});
                values.push_back(-1.0f);  // the end of the beam's particles
            }
            frames.push_back(std::move(values));
        }
    }
    ResetFrameClock();
    return frames;
}

// Each script is compiled, saved and the saved text compiled, both compiles from the same
// random sequence; both emitters play alike, particles and all, frame by frame.
inline void ExpectSavedScriptsPlayAsLoaded(const std::vector<std::string>& scripts) {
    TempWorkFolder folder;
    int failures = 0;
    for (std::size_t i = 0; i < scripts.size() && failures < 3; ++i) {
        SeedParticleRandom(1);
        EmitterPtr loaded = Compiled(scripts[i]);
        ASSERT_TRUE(loaded->Save(u"saved.pes"));
        const std::string saved = ReadTextFile("saved.pes");
        SeedParticleRandom(1);
        EmitterPtr again = Compiled(saved);
        const played_frames_t expected = Played(*loaded);
        const played_frames_t played = Played(*again);
        const auto beams = static_cast<std::size_t>(loaded->GetBeamCount());
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](const std::vector<float>& frame) { return frame.size() > beams; }))
            << "script " << i << " shows no particle:\n"
            << scripts[i];
        const auto differs = std::mismatch(expected.begin(), expected.end(), played.begin());
        if (differs.first != expected.end()) {
            ++failures;
            ADD_FAILURE() << "script " << i << " plays otherwise once saved, from frame "
                          << (differs.first - expected.begin()) << ":\n"
                          << scripts[i] << "saved as:\n"
                          << saved;
        }
    }
}

}  // namespace lumi::test
