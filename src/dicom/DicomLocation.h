#pragma once

// What a slot's location codes ("Loc<n>=") say in DICOM terms: the modality of its images and
// the teeth it names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxvdicom {

// How the images of a slot were taken, judged from its codes.
enum class Acquisition {
    Unknown,    // no code that names a region: "OT"
    IntraOral,  // jaws, sextants, quadrants, teeth, bitewings: "IO"
    Panoramic,  // "PX"
    Photograph, // portrait, profiles, smile: "XC"
};

// The codes of a "Loc<n>=" list, each item read as the viewer reads it; 0 items are dropped.
std::vector<std::int32_t> ReadLocationCodes(std::u16string_view list);
// The first code that names a kind of acquisition decides; none gives Unknown.
Acquisition AcquisitionOf(const std::vector<std::int32_t>& codes);
const char* ModalityOf(Acquisition acquisition);

// A tooth named by a two-digit number of the two-digit (FDI) system: 11-48 permanent,
// 51-85 deciduous.
// Coded as the DICOM code set for teeth does (SNOMED, scheme "SRT").
struct Tooth {
    std::string code;    // "T-54210" ... "T-54800"
    std::string meaning; // "Maxillary right third molar tooth"
    std::int32_t number; // the two-digit number: 18
};
// The teeth among the codes, in list order, each once.
std::vector<Tooth> TeethOf(const std::vector<std::int32_t>& codes);

} // namespace qxvdicom
