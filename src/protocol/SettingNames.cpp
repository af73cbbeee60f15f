/*
 * Gives the settings their outside names from the setting table: every non-channel row except
 * RunState under its own name, then each channel row once per channel, prefixed "ChN".
 * FindNamedSetting rebuilds that list and returns the first entry whose name matches, ignoring
 * case.
 */
#include "protocol/SettingNames.h"

#include "protocol/SettingTable.h"

namespace {
bool Named(const TSettingRow &row)
{
    return row.Name != QLatin1String("RunState");
}

TNamedSetting Make(int index, int number)
{
    const TSettingRow &row = SettingTable().at(index);
    const bool channel = row.Scope == TSettingScope::Channel;
    // A channel row gets its number and "Ch3" + name; any other row gets -1 and its row name.
    return {index, channel ? number : -1,
            channel ? QStringLiteral("Ch%1").arg(number) + row.Name : row.Name};
}
} // namespace

const TSettingRow &TNamedSetting::Row() const
{
    return SettingTable().at(Index);
}

QList<TNamedSetting> NamedSettings(int channelCount)
{
    const QList<TSettingRow> &table = SettingTable();
    QList<TNamedSetting> named;
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i).Scope != TSettingScope::Channel && Named(table.at(i)))
            named << Make(i, -1);
    // The count is bounded to 1..MaxChannels, so 0 still lists channel 1.
    for (int n = 1; n <= qBound(1, channelCount, int(MaxChannels)); ++n)
        for (int i = 0; i < table.size(); ++i)
            if (table.at(i).Scope == TSettingScope::Channel)
                named << Make(i, n);
    return named;
}

TNamedSetting FindNamedSetting(const QString &name, int channelCount)
{
    for (const TNamedSetting &s : NamedSettings(channelCount))
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    // The default TNamedSetting has Index -1.
    return {};
}
