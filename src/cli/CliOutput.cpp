#include "cli/CliOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>
#include <cmath>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {
// QJsonValue keeps a whole double as an integer, and QJsonDocument writes it so ("0" for
// 0 s, then "1e-06"): a reader would see a setting change its type. A value that is
// always a float is carried as an object with this one key (see Float) and written as
// a number with its point or exponent.
const QString FloatKey = QStringLiteral("\u0001float");

QByteArray FloatText(double v)
{
    if (!std::isfinite(v))
        return QByteArrayLiteral("null");
    QByteArray text = QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

void WriteJson(const QJsonValue &value, QByteArray &out, int depth)
{
    const QByteArray indent(4 * (depth + 1), ' ');
    const QByteArray close(4 * depth, ' ');
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            WriteJson(array.at(i), out, depth + 1);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += close + ']';
    } else if (value.isObject() && value.toObject().keys() == QStringList{FloatKey}) {
        out += FloatText(value.toObject().value(FloatKey).toDouble());
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        qsizetype i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            out += indent;
            // A key is written as a string value is.
            out += QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
            out += ": ";
            WriteJson(it.value(), out, depth + 1);
            out += i + 1 < object.size() ? ",\n" : "\n";
        }
        out += close + '}';
    } else {
        out += QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
}
} // namespace

QJsonValue CliOutput::Float(double value)
{
    return QJsonObject{{FloatKey, value}};
}

CliOutput::CliOutput() : FTerminal(isatty(fileno(stderr)) != 0) {}

void CliOutput::Line(const QString &text)
{
    EndProgress();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CliOutput::Json(const QJsonValue &value)
{
    QByteArray text;
    WriteJson(value, text, 0);
    text += '\n';
    EndProgress();
    std::fputs(text.constData(), stdout);
    std::fflush(stdout);
}

void CliOutput::Error(const QString &text)
{
    EndProgress();
    std::fputs(("kt7310: " + text).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void CliOutput::Note(const QString &text)
{
    EndProgress();
    std::fputs(text.toLocal8Bit().constData(), stderr);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void CliOutput::Progress(const QString &text)
{
    if (!FTerminal)
        return;
    // Back to the line's start and clear it to its end.
    std::fputs(("\r\x1b[K" + text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    FProgressShown = true;
}

void CliOutput::EndProgress()
{
    if (!FProgressShown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    FProgressShown = false;
}

void CliOutput::Status(const QString &text)
{
    if (FTerminal)
        Note(text);
}
