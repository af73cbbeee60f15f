// Figures for the notes (not a test, not timed by CTest): the panel's resident memory over
// ten restores of a settings file with a line of a megabyte, echoed in the terminal each
// time with the instrument's reply.

#include "PanelFixture.h"
#include "ResidentMemory.h"
#include "protocol/CommandScript.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir work;
    PanelFixture p;
    auto emulator = p.Emulator(1, {"--model", "7310-12"});
    if (!emulator->IsReady()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emulator->StartError()));
        return 1;
    }
    TMainForm &form = *p.Form;
    form.show();
    form.FormCreate();
    form.LaunchTimerTimer();
    const QString file = QDir(work.path()).filePath(QStringLiteral("megaline.txt"));
    const QString line = QStringLiteral(":SYST:AUT ") + QString(1048576 - 10, QChar(u'1'));
    if (!CommandScript::Write(file, {QStringLiteral("// one long line"), line}).isEmpty()) {
        std::fprintf(stderr, "the file was not written\n");
        return 1;
    }
    const long startKiB = ResidentKiB();
    std::printf("before: %ld KiB\n", startKiB);
    long lastKiB = startKiB;
    for (int run = 0; run < runs; ++run) {
        form.Session->Poll().SetStatusTimerEnabled(false);
        p.Dialogs.fileAnswers = {file};
        const qsizetype before = emulator->Received().size();
        form.RestoreSettingsFromFile1Click();
        QCoreApplication::processEvents();
        lastKiB = ResidentKiB();
        std::printf("restore %d: %lld lines on the wire, %ld KiB (%+ld KiB)\n", run + 1,
                    qlonglong(emulator->Received().size() - before), lastKiB, lastKiB - startKiB);
    }
    std::printf("after %d restores: %+ld KiB\n", runs, lastKiB - startKiB);
    return 0;
}
