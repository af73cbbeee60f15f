/*
 * Exercises the reading of *CFG records into the system, input and channel mirrors, along with the
 * token tables, the record query and settings-line text, the mux items, the system query reply
 * tables and the channel config container. StoreRecord takes a bundle of mirrors, values and
 * channels and calls back once per field in order; each TRecordField gives the setting row,
 * whether the field matched and its value. The tests turn those calls into a string of 'm' and 'u'
 * letters, which pins both the order of the fields and whether each matched. ReadRecordFields
 * reports the same fields without storing them, and RecordRows with SettingArgument drive a round
 * trip from sent values to a record read back.
 */
#include "base/ErrorReport.h"
#include "protocol/ConfigRecords.h"
#include "protocol/SettingCommands.h"
#include "protocol/SystemQueryTables.h"
#include "protocol/TChannelConfigs.h"
#include "protocol/TRecordSplitter.h"
#include "protocol/Tokens.h"

#include <QtTest>

// Registers TListSelection with Qt's meta-type system so that a QVariant can hold it.
Q_DECLARE_METATYPE(TListSelection)

class tst_configrecords : public QObject
{
    Q_OBJECT
private slots:
    void splitting_data();
    void splitting();
    void channelRecord_data();
    void channelRecord();
    void systemRecord_data();
    void systemRecord();
    void inputRecord_data();
    void inputRecord();
    void builderValuesReadBack_data();
    void builderValuesReadBack();
    void readRecordFields();
    void queryAndSettingsLine();
    void muxMask_data();
    void muxMask();
    void tokens_data();
    void tokens();
    void systemQueryTables_data();
    void systemQueryTables();
    void channelConfigsRange();
};

namespace {
// A channel mirror as text, so that a failing row shows every field.
QString describe(const ChannelConfig &c)
{
    // Doubles are printed with 17 significant digits, enough to tell any two doubles apart, so a
    // mirror that is off by a single bit still shows in a failing row's text.
    return QStringLiteral("en=%1 del=%2 wid=%3 mode=%4 burst=%5 on=%6 off=%7 wait=%8 out=%9 "
                          "pol=%10 amp=%11 mux=%12 ctl=%13 sync=%14 gmode=%15 glogic=%16")
        .arg(c.Enabled)
        .arg(c.Delay, 0, 'g', 17)
        .arg(c.Width, 0, 'g', 17)
        .arg(c.Mode)
        .arg(c.BurstCount)
        .arg(c.DutyOnCount)
        .arg(c.DutyOffCount)
        .arg(c.WaitCount)
        .arg(c.OutputMode)
        .arg(c.Polarity)
        .arg(c.Amplitude, 0, 'g', 17)
        .arg(c.MuxMask)
        .arg(c.ControlMode)
        .arg(c.SyncSource)
        .arg(c.GateMode)
        .arg(c.GateLogic);
}

// The state every channel row starts from: no field is zero, every index is mid-table.
ChannelConfig previousChannel()
{
    // Each value differs from fullChannel's, so a field that a failing record leaves untouched
    // shows up as its previous value.
    ChannelConfig c;
    c.Enabled = 1;
    c.Delay = 7e-6;
    c.Width = 8e-6;
    c.Mode = 1;
    c.BurstCount = 11;
    c.DutyOnCount = 12;
    c.DutyOffCount = 13;
    c.WaitCount = 14;
    c.OutputMode = 1;
    c.Polarity = 1;
    c.Amplitude = 4.5;
    c.MuxMask = 2;
    c.ControlMode = 1;
    c.SyncSource = 1;
    c.GateMode = 1;
    c.GateLogic = 1;
    return c;
}

// Sixteen fields in record order: enable, delay, width, mode, burst, duty on, duty off, wait,
// output mode, polarity, amplitude, mux, control, sync, gate mode and gate logic; fullChannel() is
// the mirror this record must produce.
const QString Full = QStringLiteral("0 0.00000100025 0.0000000125 BURS 5 6 7 8 TTL NORM 3.3 21 "
                                    "GATB SYNT OUTP LOW");

ChannelConfig fullChannel()
{
    ChannelConfig c;
    c.Enabled = 0;
    c.Delay = 1.00025e-6;
    c.Width = 1.25e-8;
    c.Mode = 2;
    c.BurstCount = 5;
    c.DutyOnCount = 6;
    c.DutyOffCount = 7;
    c.WaitCount = 8;
    c.OutputMode = 0;
    c.Polarity = 0;
    c.Amplitude = 3.3;
    c.MuxMask = 21;
    c.ControlMode = 2;
    c.SyncSource = 3;
    c.GateMode = 2;
    c.GateLogic = 0;
    return c;
}
} // namespace

void tst_configrecords::splitting_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("fields"); // every field but the last
    QTest::addColumn<QString>("last");
    QTest::newRow("single spaces") << "A B C" << QStringList{"A", "B"} << "C";
    // Every single space ends a field, so a doubled space yields an empty field.
    QTest::newRow("two spaces give an empty field") << "A  B" << QStringList{"A", ""} << "B";
    // The tab before the space is dropped rather than kept in the field.
    QTest::newRow("control characters before a space go")
        << "A\t B C" << QStringList{"A", "B"} << "C";
    // A one-field record gives empty strings from Next() and the whole text from Last().
    QTest::newRow("too few fields") << "A" << QStringList{"", ""} << "A";
    // Last() takes everything that remains, spaces included.
    QTest::newRow("surplus stays in the last") << "A B C D" << QStringList{"A", "B"} << "C D";
    QTest::newRow("empty record") << "" << QStringList{"", ""} << "";
}

void tst_configrecords::splitting()
{
    QFETCH(QString, record);
    QFETCH(QStringList, fields);
    TRecordSplitter splitter(record);
    QStringList got;
    // Next() is called once per expected field before Last(), because Last() takes whatever is
    // left.
    for (qsizetype i = 0; i < fields.size(); ++i)
        got << splitter.Next();
    QCOMPARE(got, fields);
    QTEST(splitter.Last(), "last");
}

void tst_configrecords::channelRecord_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected"); // describe() of the mirror afterwards
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reported"); // fields reported, "m" matched, "u" unmatched

    // One 'm' for each field of a sixteen-field channel record.
    const QString all16 = QStringLiteral("mmmmmmmmmmmmmmmm");
    QTest::newRow("complete") << Full << describe(fullChannel()) << QString() << all16;

    ChannelConfig c = fullChannel();
    c.Enabled = 2;
    c.OutputMode = 1;
    // An enable value of 2 is stored as it stands, and ADJ selects output mode 1.
    QTest::newRow("enable 2 and ADJ") << QString(Full).replace(0, 1, "2").replace(" TTL ", " ADJ ")
                                      << describe(c) << QString() << all16;

    c = fullChannel();
    c.OutputMode = previousChannel().OutputMode;
    c.Mode = previousChannel().Mode;
    // Tokens compare case-sensitively: CMOS and lower-case burs are unmatched (the fourth and
    // ninth letters are 'u'), the record carries on, and those two mirrors keep previousChannel's
    // values.
    QTest::newRow("unknown tokens keep their mirrors")
        << QString(Full).replace(" TTL ", " CMOS ").replace(" BURS ", " burs ") << describe(c)
        << QString() << "mmmummmmummmmmmm";

    c = fullChannel();
    c.GateLogic = previousChannel().GateLogic;
    // The extra word stays in the last field, so 'LOW EXTRA' matches no logic token; that field is
    // reported unmatched and no exception is thrown.
    QTest::newRow("17th field spoils the gate logic")
        << Full + " EXTRA" << describe(c) << QString() << "mmmmmmmmmmmmmmmu";

    c = previousChannel();
    c.Enabled = 0;
    c.Delay = 1.00025e-6;
    // The doubled space gives an empty width field, which throws EConvertError; the two fields
    // before it are already stored and reported, and nothing after it changes.
    QTest::newRow("two spaces before the width")
        << QString(Full).replace(" 0.0000000125", "  0.0000000125") << describe(c)
        << "'' is not a valid floating point value"
        << "mm";

    c = previousChannel();
    // An empty reply fails on the first field, an integer, before any field is reported, so the
    // mirror stays untouched.
    QTest::newRow("empty reply") << "" << describe(c) << "'' is not a valid integer value"
                                 << "";

    c = fullChannel();
    c.Amplitude = previousChannel().Amplitude;
    c.MuxMask = previousChannel().MuxMask;
    c.ControlMode = previousChannel().ControlMode;
    c.SyncSource = previousChannel().SyncSource;
    c.GateMode = previousChannel().GateMode;
    c.GateLogic = previousChannel().GateLogic;
    // The amplitude accepts only a decimal point; the ten fields before it are stored, and the
    // amplitude and every later field keep their previous values.
    QTest::newRow("decimal comma in the amplitude")
        << QString(Full).replace("3.3", "3,3") << describe(c)
        << "'3,3' is not a valid floating point value"
        << "mmmmmmmmmm";
}

void tst_configrecords::channelRecord()
{
    QFETCH(QString, reply);
    QFETCH(QString, error);
    TSystemMirrors mirrors;
    TSystemValues values;
    TChannelConfigs channels;
    // Record 7 addresses channel 7, and the reference lets the test inspect that channel after
    // StoreRecord.
    ChannelConfig &config = channels[7];
    config = previousChannel();
    QString reported;
    QString raised;
    try {
        StoreRecord(7, reply, {mirrors, values, channels}, [&](const TRecordField &field) {
            // fields arrive strictly in order, each one already in the state
            QCOMPARE(field.Row->Field, reported.size());
            // The state read back through the row must already equal the reported value, so each
            // field is stored before its callback runs.
            if (field.Matched)
                QCOMPARE(field.Row->State({mirrors, values, channels}, 7).Value(), field.Value);
            reported += field.Matched ? 'm' : 'u';
        });
    } catch (const EConvertError &e) {
        raised = e.Message;
    }
    QCOMPARE(raised, error);
    QTEST(reported, "reported");
    QTEST(describe(config), "expected");
}

void tst_configrecords::systemRecord_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("running");
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<qint64>>("counts"); // burst, on, off, cycle
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("reported");

    // Every row starts from: stopped, period 2, Duty Cycle, counts 9 9 9 9.
    QTest::newRow("burst beyond signed 32 bits")
        << "1 0.001 BURS 4000000000 1 1 10" << true << 0.001 << 2
        << QList<qint64>{4000000000, 1, 1, 10} << QString() << "mmmmmmm";
    // Run state 5 is not a known state: the field is unmatched, running stays false, and the later
    // fields are still read.
    QTest::newRow("run state 5 leaves it") << "5 0.5 SING 1 2 3 4" << false << 0.5 << 1
                                           << QList<qint64>{1, 2, 3, 4} << QString() << "ummmmmm";
    // The cycle count is the last field and takes the rest of the record, so '10 X' fails to
    // convert after six fields; the cycle count keeps 9 while running, period, mode and the other
    // counts have already changed.
    QTest::newRow("eighth field spoils the cycle count")
        << "1 0.5 NORM 1 2 3 10 X" << true << 0.5 << 0 << QList<qint64>{1, 2, 3, 9}
        << "'10 X' is not a valid integer value"
        << "mmmmmm";
    // An empty run-state field is reported as unmatched rather than thrown; the failure comes at
    // the period, the first field that must convert.
    QTest::newRow("empty reply fails at the period")
        << "" << false << 2.0 << 3 << QList<qint64>{9, 9, 9, 9}
        << "'' is not a valid floating point value"
        << "u";
}

void tst_configrecords::systemRecord()
{
    QFETCH(QString, reply);
    QFETCH(QString, error);
    TSystemMirrors mirrors;
    // The start values differ from every row's result, so a field that was not stored shows its
    // start value.
    mirrors.SystemPeriod = 2;
    mirrors.SystemMode = 3;
    TSystemValues values;
    TSystemCounts &counts = values.Counts;
    counts = {9, 9, 9, 9};
    TChannelConfigs channels;
    QString reported;
    QString raised;
    try {
        // Record 0 is the system record.
        StoreRecord(0, reply, {mirrors, values, channels}, [&](const TRecordField &field) {
            QCOMPARE(field.Row->Field, reported.size());
            reported += field.Matched ? 'm' : 'u';
        });
    } catch (const EConvertError &e) {
        raised = e.Message;
    }
    QCOMPARE(raised, error);
    QTEST(reported, "reported");
    QTEST(mirrors.SystemRunning, "running");
    QTEST(mirrors.SystemPeriod, "period");
    QTEST(int(mirrors.SystemMode), "mode");
    // The counts go into a qint64 list, so a burst of 4000000000, above the signed 32-bit range,
    // compares without wrapping.
    QTEST((QList<qint64>{counts.BurstCount, counts.DutyOnCount, counts.DutyOffCount,
                         counts.CycleCount}),
          "counts");
}

void tst_configrecords::inputRecord_data()
{
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QList<int>>("mirrors"); // the record's mode, edge or logic, debounce
    QTest::addColumn<double>("threshold");
    QTest::addColumn<QString>("reported");

    // Every row starts from every input mirror at 1 and a threshold of 9.
    QTest::newRow("trigger 1") << 90 << "DIS FALL 0.75 ENAB" << QList<int>{0, 1, 1} << 0.75
                               << "mmmm";
    // Records 90 to 93 are trigger 1, trigger 2, gate 1 and gate 2, each with four fields: mode,
    // edge or logic, threshold and debounce.
    QTest::newRow("trigger 2") << 91 << "TRIG RIS 1.5 DIS" << QList<int>{1, 0, 0} << 1.5 << "mmmm";
    QTest::newRow("gate 1") << 92 << "CHAN LOW -2.5 DIS" << QList<int>{3, 0, 0} << -2.5 << "mmmm";
    QTest::newRow("gate 2") << 93 << "OUTP HIGH 2.5 ENAB" << QList<int>{2, 1, 1} << 2.5 << "mmmm";
    // Gate tokens are unmatched in a trigger record and leave those mirrors at 1, while the
    // threshold and debounce still apply.
    QTest::newRow("gate tokens mean nothing to a trigger")
        << 90 << "CHAN HIGH 1 DIS" << QList<int>{1, 1, 0} << 1.0 << "uumm";
    QTest::newRow("trigger tokens mean nothing to a gate")
        << 93 << "TRIG FALL 1 DIS" << QList<int>{1, 1, 0} << 1.0 << "uumm";
    // Debounce is the last field, so 'DIS X' matches nothing and is reported as unmatched with no
    // exception.
    QTest::newRow("fifth field spoils the debounce")
        << 92 << "DIS LOW 1 DIS X" << QList<int>{0, 0, 1} << 1.0 << "mmmu";
    // Both token fields are empty and unmatched; converting the empty threshold throws, so the
    // threshold keeps 9.
    QTest::newRow("empty reply fails at the threshold")
        << 91 << "" << QList<int>{1, 1, 1} << 9.0 << "uu";
}

void tst_configrecords::inputRecord()
{
    QFETCH(int, record);
    QFETCH(QString, reply);
    QFETCH(QString, reported);
    TSystemMirrors m;
    m.Trigger1Mode = m.Trigger1Edge = m.Trigger1Debounce = 1;
    m.Trigger2Mode = m.Trigger2Edge = m.Trigger2Debounce = 1;
    m.Gate1Mode = m.Gate1Logic = m.Gate1Debounce = 1;
    m.Gate2Mode = m.Gate2Logic = m.Gate2Debounce = 1;
    TSystemValues values;
    values.Thresholds = {9, 9, 9, 9};
    // Thresholds are indexed by the record minus 90, so record 92 reads element 2.
    const double &threshold = values.Thresholds[std::size_t(record - 90)];
    TChannelConfigs channels;
    QString got;
    QString raised;
    try {
        StoreRecord(record, reply, {m, values, channels}, [&](const TRecordField &field) {
            QCOMPARE(field.Row->Field, got.size());
            got += field.Matched ? 'm' : 'u';
        });
    } catch (const EConvertError &e) {
        raised = e.Message;
    }
    // Only a full four-letter report comes with no exception; any shorter report must have thrown.
    QCOMPARE(raised.isEmpty(), reported.size() == 4);
    QCOMPARE(got, reported);
    QTEST(threshold, "threshold");
    // Every other record's threshold must stay at 9.0.
    for (int other = 90; other <= 93; ++other) {
        if (other != record)
            QCOMPARE(values.Thresholds[std::size_t(other - 90)], 9.0);
    }

    const QList<int> all{m.Trigger1Mode,  m.Trigger1Edge,     m.Trigger1Debounce, m.Trigger2Mode,
                         m.Trigger2Edge,  m.Trigger2Debounce, m.Gate1Mode,        m.Gate1Logic,
                         m.Gate1Debounce, m.Gate2Mode,        m.Gate2Logic,       m.Gate2Debounce};
    // Only the record's own three mirrors may change.
    QFETCH(QList<int>, mirrors);
    // The mirrors are laid out three per record from 90, so record 92's mode, logic and debounce
    // sit at indices 6 to 8.
    QList<int> expected(12, 1);
    for (int i = 0; i < 3; ++i)
        expected[(record - 90) * 3 + i] = mirrors[i];
    QCOMPARE(all, expected);
}

void tst_configrecords::builderValuesReadBack_data()
{
    QTest::addColumn<int>("record");
    // The system record 0, the four input records, and the first and last channels, 1 and
    // MaxChannels.
    for (int record : {0, 90, 91, 92, 93, 1, MaxChannels})
        QTest::addRow("record %d", record) << record;
}

// A record whose every field is spelled as the setting's command spells it (a token as
// the read-back reports the command's last item) reads back the value sent, field by
// field in the rows' order.
void tst_configrecords::builderValuesReadBack()
{
    QFETCH(int, record);
    const QList<const TSettingRow *> rows = RecordRows(record);
    QList<double> sent;
    QStringList fields;
    for (const TSettingRow *row : rows) {
        double value = 0;
        switch (row->Kind) {
        case TSettingKind::Time:
            value = -1.2345678901e-4; // every decimal of the delay's eleven
            break;
        case TSettingKind::Volts:
            value = -2.75;
            break;
        case TSettingKind::Count:
            // Unsigned counts use a value above the signed 32-bit range and signed counts a large
            // negative one, so both ranges get exercised.
            value = row->Unsigned ? 4000000000.0 : -2000000000.0;
            break;
        case TSettingKind::Mask:
            // A mask uses the row's Max, the highest value it allows.
            value = row->Max;
            break;
        case TSettingKind::Switch:
            value = 1;
            break;
        case TSettingKind::Token:
            // A token value is an index into CommandTokens; using the last index also checks the
            // table's length and order.
            value = row->CommandTokens.size() - 1;
            break;
        }
        const QString argument = SettingArgument(*row, value);
        // For a token row the sent argument is found among the command tokens, and the field takes
        // the read-back spelling at the same index, since that is how the record reports tokens.
        const qsizetype index = row->CommandTokens.indexOf(argument);
        fields << (row->TokenReply ? row->ReadTokens.at(index) : argument);
        sent << value;
    }
    // The fields are joined with single spaces, the record's separator.
    const QList<TRecordField> read = ReadRecordFields(record, fields.join(u' '));
    QCOMPARE(read.size(), rows.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QCOMPARE(read[i].Row, rows[i]);
        QVERIFY2(read[i].Matched, qPrintable(rows[i]->Name));
        // Times and volts are compared after formatting at the decimals the command sends, because
        // the value read back may differ from the one sent beyond those digits; every other kind
        // must match exactly.
        if (rows[i]->Kind == TSettingKind::Time || rows[i]->Kind == TSettingKind::Volts)
            QCOMPARE(SettingArgument(*rows[i], read[i].Value), SettingArgument(*rows[i], sent[i]));
        else
            QCOMPARE(read[i].Value, sent[i]);
    }
}

// The generic reader reports what the typed readers store: an unknown token as -1,
// unmatched; a switch that is no token as the integer it holds; the low 32 bits of an
// unsigned count. A record that is none throws.
void tst_configrecords::readRecordFields()
{
    // Unmatched fields become NaN so that one list shows the pattern; NaN never equals itself,
    // which is why the first system field is checked with qIsNaN.
    auto values = [](int record, const QString &reply) {
        QList<double> got;
        for (const TRecordField &field : ReadRecordFields(record, reply))
            got << (field.Matched ? field.Value : qQNaN());
        return got;
    };
    // ON is no run-state token to this reader, so the first field is unmatched; DCYC gives 3,
    // 4294967297 (2^32 + 1) keeps its low 32 bits, which are 1, and the trailing space still reads
    // as -5.
    const QList<double> system = values(0, "ON 1e-3 DCYC 4294967297 0 0 -5 ");
    QVERIFY(qIsNaN(system[0]));
    QCOMPARE(system.mid(1), (QList<double>{1e-3, 3, 1, 0, 0, -5}));
    // Gate 2: CHAN is mode 3, HIGH is logic 1, and ENAB is debounce 1.
    QCOMPARE(values(93, "CHAN HIGH 1.5 ENAB"), (QList<double>{3, 1, 1.5, 1}));
    // Replacing Full's leading 0 with 2 gives an enable of 2 for channel 5, reported as the
    // integer.
    QCOMPARE(values(5, Full.mid(1).prepend(u'2')).first(), 2.0);

    // Record 89, below the input records, and MaxChannels + 1 throw std::invalid_argument, whereas
    // a bad field in a valid record throws EConvertError.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ReadRecordFields(89, "DIS RIS 1 DIS"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ReadRecordFields(MaxChannels + 1, Full));
    QVERIFY_THROWS_EXCEPTION(EConvertError, ReadRecordFields(1, "1 x"));
}

void tst_configrecords::queryAndSettingsLine()
{
    // Channel queries have no space before the number, while the system and input queries have
    // one: 3 gives *CFG?3 and 93 gives *CFG? 93.
    QCOMPARE(RecordQuery(3), QStringLiteral("*CFG?3"));
    QCOMPARE(RecordQuery(36), QStringLiteral("*CFG?36"));
    QCOMPARE(RecordQuery(0), QStringLiteral("*CFG? 0"));
    QCOMPARE(RecordQuery(93), QStringLiteral("*CFG? 93"));
    // The reply is appended after one space exactly as given, doubled spaces included; an empty
    // reply leaves a trailing space.
    QCOMPARE(RecordSettingsLine(3, QStringLiteral("1 0.5  x")), QStringLiteral("*CFG 3 1 0.5  x"));
    QCOMPARE(RecordSettingsLine(90, QString()), QStringLiteral("*CFG 90 "));
    // Parsing a built line gives back the record and the reply unchanged, for a system, a channel
    // and an input record.
    for (int record : {0, 7, 93}) {
        const auto parsed = ParseRecordSettingsLine(RecordSettingsLine(record, "A  B "));
        QVERIFY(parsed);
        QCOMPARE(parsed->Record, record);
        QCOMPARE(parsed->Reply, QStringLiteral("A  B "));
    }
    // A line with a record number and no reply parses with an empty reply.
    const auto bare = ParseRecordSettingsLine(QStringLiteral("*CFG 3"));
    QVERIFY(bare && bare->Record == 3 && bare->Reply.isEmpty());
}

void tst_configrecords::muxMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("checked");
    // 21 is binary 10101, so bits 0, 2 and 4 check items 0, 2 and 4 on 12 channels.
    QTest::newRow("21 on 12 channels") << 21 << 12 << QList<int>{0, 2, 4};
    // On 6 channels the list has no item 4, so bit 4 is not listed.
    QTest::newRow("21 on 6 channels ignores bit 4") << 21 << 6 << QList<int>{0, 2};
    // 0x60 | 8 sets bits 3, 5 and 6; only bit 3 is an item, even on 36 channels.
    QTest::newRow("bits above 4 ignored") << (0x60 | 8) << 36 << QList<int>{3};
}

void tst_configrecords::muxMask()
{
    QFETCH(int, mask);
    QFETCH(int, channels);
    QList<int> checked;
    for (int item = 0; item < MuxItemCount(channels); ++item) {
        if (MuxItemChecked(mask, item))
            checked << item;
    }
    QTEST(checked, "checked");
}

void tst_configrecords::tokens_data()
{
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("index");
    // The last token of each table (order and length), and what must not match.
    QTest::newRow("pulse mode") << PulseModeTokens() << "DCYC" << 3;
    QTest::newRow("trigger mode") << TriggerModeTokens() << "TRIG" << 1;
    QTest::newRow("edge") << EdgeTokens() << "FALL" << 1;
    QTest::newRow("debounce") << DebounceTokens() << "ENAB" << 1;
    QTest::newRow("gate input mode") << GateInputModeTokens() << "CHAN" << 3;
    QTest::newRow("logic") << LogicTokens() << "HIGH" << 1;
    QTest::newRow("output mode") << OutputModeTokens() << "ADJ" << 1;
    QTest::newRow("polarity") << PolarityTokens() << "INV" << 1;
    QTest::newRow("channel control") << ChannelControlTokens() << "INHB" << 3;
    QTest::newRow("sync source") << SyncSourceTokens() << "SYNT" << 3;
    QTest::newRow("channel gate mode") << ChannelGateModeTokens() << "OUTP" << 2;
    // CHAN is in the gate input mode table but not in the channel gate mode table.
    QTest::newRow("channel gate mode has no CHAN") << ChannelGateModeTokens() << "CHAN" << -1;
    // Matches are whole and case-sensitive: Burs, the empty string and the prefix NOR each give
    // -1.
    QTest::newRow("letter case counts") << PulseModeTokens() << "Burs" << -1;
    QTest::newRow("empty matches nothing") << DebounceTokens() << "" << -1;
    QTest::newRow("no prefix match") << PulseModeTokens() << "NOR" << -1;
}

void tst_configrecords::tokens()
{
    QFETCH(QStringList, table);
    QFETCH(QString, field);
    QFETCH(int, index);
    QCOMPARE(TokenIndex(table, field), index);
    // The mirror starts at 7, which no row expects as an index, so a failed ApplyToken is seen to
    // leave it alone and a match is seen to overwrite it.
    int mirror = 7;
    QCOMPARE(ApplyToken(mirror, table, field), index >= 0);
    QCOMPARE(mirror, index >= 0 ? index : 7);
}

void tst_configrecords::systemQueryTables_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<int>("index");
    // Changes tells whether the table knows the reply; a known reply may still select nothing, as
    // 100 does for the input clock, with index -1.
    QTest::newRow("input clock INT") << "ICLOCK"
                                     << "INT" << true << 0;
    QTest::newRow("input clock 80") << "ICLOCK"
                                    << "80" << true << 8;
    QTest::newRow("input clock 100 selects nothing") << "ICLOCK"
                                                     << "100" << true << -1;
    // Replies are matched case-sensitively: int for the input clock, CH1 for sync and Ch1 for the
    // counter are all unknown, and so is an empty reply.
    QTest::newRow("input clock int") << "ICLOCK"
                                     << "int" << false << -1;
    QTest::newRow("output clock T0") << "OCL"
                                     << "T0" << true << 0;
    QTest::newRow("output clock 100") << "OCL"
                                      << "100" << true << 9;
    QTest::newRow("sync Ch1") << "SYNC"
                              << "Ch1" << true << 1;
    QTest::newRow("sync CH1 is not Ch1") << "SYNC"
                                         << "CH1" << false << -1;
    QTest::newRow("sync GATE") << "SYNC"
                               << "GATE" << true << 6;
    QTest::newRow("counter CH1") << "SEL"
                                 << "CH1" << true << 1;
    QTest::newRow("counter Ch1 is not CH1") << "SEL"
                                            << "Ch1" << false << -1;
    // CH10 is item 4 of the counter source table, not item 10.
    QTest::newRow("counter CH10") << "SEL"
                                  << "CH10" << true << 4;
    QTest::newRow("counter empty") << "SEL"
                                   << "" << false << -1;
}

void tst_configrecords::systemQueryTables()
{
    QFETCH(QString, query);
    QFETCH(QString, reply);
    // The query text only picks the table; any query other than the first three falls through to
    // the counter source table.
    const TSystemQueryTable &table = query == "ICLOCK" ? InputClockTable()
                                     : query == "OCL"  ? OutputClockTable()
                                     : query == "SYNC" ? SyncOutputTable()
                                                       : CounterSourceTable();
    const TListSelection selection = SelectionForReply(table, reply);
    QTEST(selection.Changes, "changes");
    // ItemIndex is checked only when Changes is set, so the index column does not matter for
    // unknown replies.
    if (selection.Changes)
        QTEST(selection.ItemIndex, "index");
}

void tst_configrecords::channelConfigsRange()
{
    TChannelConfigs configs;
    // Channels are indexed from 1 to 36 as they stand, so configs[1] is the first channel.
    configs[1].Delay = 1.5;
    configs[36].Width = 2.5;
    QCOMPARE(configs[1].Delay, 1.5);
    QCOMPARE(configs[36].Width, 2.5);
    // A channel that was never written starts at zero.
    QCOMPARE(configs[2].Delay, 0.0);
    // A number outside 1 to 36 throws nothing (it may come from an event handler): it
    // gets a spare that starts at zero each time, and no channel is touched.
    configs[0].Delay = 9.0;
    configs[37].Width = 9.0;
    // Reading the spare again gives zero, so anything written to it is lost.
    QCOMPARE(configs[0].Delay, 0.0);
    QCOMPARE(configs[37].Width, 0.0);
    QCOMPARE(configs[1].Delay, 1.5);
    QCOMPARE(configs[36].Width, 2.5);
}

// Unlike the command-line test's QTEST_GUILESS_MAIN, this runs the slots with no application
// object.
QTEST_APPLESS_MAIN(tst_configrecords)
#include "tst_configrecords.moc"
