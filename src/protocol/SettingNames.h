#pragma once

// The names the settings go by outside the program's own windows: the device server's
// attributes and the command-line tool's "get", "set" and "settings". A system or input
// setting is called by its row's name ("PulseMode", "Trigger1Threshold"), a channel
// setting by "Ch", the channel and the row's name ("Ch3Delay"). The run state has no name
// of its own: it is started and stopped, not set.

#include <QList>
#include <QString>

struct TSettingRow;

struct TNamedSetting
{
    int Index = -1;   // the row in SettingTable()
    int Number = -1;  // the channel of a channel setting, -1 for the others
    QString Name;     // "Ch3Delay"
    const TSettingRow &Row() const;
};

// Every named setting of a model with channelCount channels: the system and input
// settings in table order, then channel 1's settings, channel 2's ... in table order.
QList<TNamedSetting> NamedSettings(int channelCount);
// The setting a name stands for on such a model, in any case ("ch3delay"); Index -1 for
// a name that is none of them (a channel the model lacks included).
TNamedSetting FindNamedSetting(const QString &name, int channelCount);
