/*
 * Holds a fixed table of known model strings, each with whether the scan accepts it and how many
 * channels it has. Lookups compare the whole string exactly, letter case included, and the first
 * match in the table wins. A separate function maps a badge code to a display name.
 */
#include "protocol/ModelTable.h"

#include <array>

namespace {
struct ModelEntry
{
    const char *model;
    bool accepted;
    int channels;
};

// The table order is the order ModelNames returns; one entry is known but not accepted.
constexpr std::array<ModelEntry, 12> Models{{
    {"7310-6", true, 6},
    {"7310-12", true, 12},
    {"7310-24", true, 24},
    {"7310-36", true, 36},
    {"462K-6", true, 6},
    {"462K-12", true, 12},
    {"462K-24", true, 24},
    {"462K-36", true, 36},
    {"410-6", false, 6},
    {"410-12", true, 12},
    {"410-24", true, 24},
    {"410-36", true, 36},
}};

const ModelEntry *findModel(const QString &modelNumber)
{
    for (const ModelEntry &entry : Models) {
        // An exact comparison: "7310-6 " or "7310-6a" finds nothing.
        if (modelNumber == QLatin1String(entry.model))
            return &entry;
    }
    return nullptr;
}
} // namespace

bool ModelAccepted(const QString &modelNumber)
{
    const ModelEntry *entry = findModel(modelNumber);
    return entry && entry->accepted;
}

QStringList ModelNames()
{
    QStringList names;
    for (const ModelEntry &entry : Models)
        names << QLatin1String(entry.model);
    return names;
}

int ModelChannelCount(const QString &modelNumber)
{
    const ModelEntry *entry = findModel(modelNumber);
    // An unknown string, the empty one included, falls back to 12 channels.
    return entry ? entry->channels : 12;
}

QString CompanyName(const QString &company)
{
    if (company == QLatin1String("KT"))
        return QStringLiteral("Kalteron");
    if (company == QLatin1String("MRD"))
        return QStringLiteral("Marendale");
    // Any code other than the two listed gives "Unknown".
    return QStringLiteral("Unknown");
}
