// SPDX-License-Identifier: GPL-3.0-or-later
#include "flash/ui/external_api_xml.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace sc {

namespace {

// Nested arrays and objects deeper than this are refused.
constexpr int kMaxDepth = 64;

// Whole numbers below 2^53 in magnitude are exact in a double and in qint64, so they are written
// as plain integers: 3.0 becomes 3. Other values get 17 significant digits, enough to read the
// same double back: 0.1 becomes 0.10000000000000001. The finite test comes first because
// converting an infinity or NaN to qint64 is undefined.
QString numberText(double v) {
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9007199254740992.0)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 17);
}

// Calls itself for nested values. Each array item or object member is wrapped in a property
// element whose id is the index or the key, which is the shape readProperties() expects. An array
// holding just true becomes an array element with one property, id 0, around an empty true
// element.
void writeValue(QXmlStreamWriter& w, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        w.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case QJsonValue::Double:
        w.writeTextElement(QStringLiteral("number"), numberText(value.toDouble()));
        break;
    case QJsonValue::String:
        w.writeTextElement(QStringLiteral("string"), value.toString());
        break;
    case QJsonValue::Array: {
        w.writeStartElement(QStringLiteral("array"));
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            w.writeStartElement(QStringLiteral("property"));
            w.writeAttribute(QStringLiteral("id"), QString::number(i));
            writeValue(w, array[i]);
            w.writeEndElement();
        }
        w.writeEndElement();
        break;
    }
    case QJsonValue::Object: {
        w.writeStartElement(QStringLiteral("object"));
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            w.writeStartElement(QStringLiteral("property"));
            w.writeAttribute(QStringLiteral("id"), it.key());
            writeValue(w, it.value());
            w.writeEndElement();
        }
        w.writeEndElement();
        break;
    }
    case QJsonValue::Null:
        w.writeEmptyElement(QStringLiteral("null"));
        break;
    case QJsonValue::Undefined:
        w.writeEmptyElement(QStringLiteral("undefined"));
        break;
    }
}

bool readValue(QXmlStreamReader& r, QJsonValue& out, int depth);

// After a start element: its <property> children up to the end element.
bool readProperties(QXmlStreamReader& r, QJsonArray* array, QJsonObject* object, int depth) {
    // The loop stops at the parent's end element and also on a reader error; the hasError() test
    // at the end tells the two apart.
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("property"))
            return false;
        const QString id = r.attributes().value(QLatin1String("id")).toString();
        // A property has to hold exactly one value: an empty one fails here, and a second child
        // element fails after the value is read.
        if (!r.readNextStartElement())
            return false;
        QJsonValue value;
        if (!readValue(r, value, depth + 1))
            return false;
        // The property's end element.
        if (r.readNextStartElement())
            return false;
        // The caller passes either an array or an object. An array takes the values in document
        // order and ignores their ids. In an object a repeated id replaces the earlier value, and
        // an undefined value makes insert() remove the key.
        if (array)
            array->append(value);
        else
            object->insert(id, value);
    }
    return !r.hasError();
}

// At a value's start element; leaves the reader at its end element.
bool readValue(QXmlStreamReader& r, QJsonValue& out, int depth) {
    // The outermost value has depth 0 and each property adds one, so depth 64 is still read and 65
    // is refused. This bounds the recursion between readValue() and readProperties(), which
    // otherwise goes as deep as the input.
    if (depth > kMaxDepth)
        return false;
    // The view refers to the reader's own storage, so it has to be compared before the reader
    // moves on. That is why the true/false branch sets `out` before it skips the element.
    const QStringView name = r.name();
    if (name == QLatin1String("string")) {
        // A child element inside the text raises a reader error, which the final hasError() test
        // turns into a failure.
        out = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    } else if (name == QLatin1String("number")) {
        bool ok = false;
        const double v =
            r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed().toDouble(&ok);
        if (!ok)
            return false;
        out = v;
    } else if (name == QLatin1String("true") || name == QLatin1String("false")) {
        out = name == QLatin1String("true");
        r.skipCurrentElement();
    } else if (name == QLatin1String("null")) {
        out = QJsonValue(QJsonValue::Null);
        r.skipCurrentElement();
    } else if (name == QLatin1String("undefined")) {
        out = QJsonValue(QJsonValue::Undefined);
        r.skipCurrentElement();
    } else if (name == QLatin1String("array")) {
        QJsonArray array;
        if (!readProperties(r, &array, nullptr, depth))
            return false;
        out = array;
    } else if (name == QLatin1String("object")) {
        QJsonObject object;
        if (!readProperties(r, nullptr, &object, depth))
            return false;
        out = object;
    } else {
        return false;
    }
    return !r.hasError();
}

// Nothing but white space and the end of the document may follow.
bool atEnd(QXmlStreamReader& r) {
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() || (r.isCharacters() && !r.isWhitespace()))
            return false;
    }
    // Both callers arrive with the root element closed and no error set, so a premature end
    // reported here concerns only what follows the root and is accepted.
    return !r.hasError() || r.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

} // namespace

// No document start is written, so the text begins directly with the value's own element and has
// no XML declaration.
QString externalValueToXml(const QJsonValue& value) {
    QString xml;
    QXmlStreamWriter w(&xml);
    writeValue(w, value);
    w.writeEndDocument();
    // The writer ends the document with a line break.
    if (xml.endsWith(QLatin1Char('\n')))
        xml.chop(1);
    return xml;
}

// Puts the call's name and a fixed return type of xml on the invoke element, then the values in
// call order inside one arguments element, which is present even for a call without arguments.
QString externalInvokeToXml(const ExternalInvoke& invoke) {
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("invoke"));
    w.writeAttribute(QStringLiteral("name"), invoke.name);
    w.writeAttribute(QStringLiteral("returntype"), QStringLiteral("xml"));
    w.writeStartElement(QStringLiteral("arguments"));
    for (const QJsonValue& argument : invoke.arguments)
        writeValue(w, argument);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The writer ends the document with a line break.
    if (xml.endsWith(QLatin1Char('\n')))
        xml.chop(1);
    return xml;
}

// Parses into a local first, so `value` keeps its old content when the text is malformed, nested
// too deeply or followed by more content.
bool externalValueFromXml(const QString& xml, QJsonValue& value) {
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement())
        return false;
    QJsonValue out;
    if (!readValue(r, out, 0) || !atEnd(r))
        return false;
    value = out;
    return true;
}

// Accepts an invoke element with a non-empty name and does not look at returntype. Without an
// arguments element the list stays empty; with several, their values are joined in document order.
// As in externalValueFromXml(), the output changes only on success.
bool externalInvokeFromXml(const QString& xml, ExternalInvoke& invoke) {
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QLatin1String("invoke"))
        return false;
    ExternalInvoke out;
    out.name = r.attributes().value(QLatin1String("name")).toString();
    if (out.name.isEmpty())
        return false;
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("arguments"))
            return false;
        while (r.readNextStartElement()) {
            QJsonValue value;
            if (!readValue(r, value, 0))
                return false;
            out.arguments.append(value);
        }
        // The inner loop also ends on a reader error, so the error is tested before the next
        // sibling is looked for.
        if (r.hasError())
            return false;
    }
    if (r.hasError() || !atEnd(r))
        return false;
    invoke = std::move(out);
    return true;
}

bool isExternalFunctionName(const QString& name) {
    // Static, so the expression is built on the first call and reused. A digit may follow the
    // first character but not lead: move2 matches, 2move does not.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]{0,127}$"));
    return identifier.match(name).hasMatch();
}

} // namespace sc
