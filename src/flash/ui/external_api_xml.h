// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace sc {

// The XML form of calls between a movie and its host:
//   <invoke name="f" returntype="xml"><arguments>...</arguments></invoke>
// with values <string>, <number>, <true/>, <false/>, <null/>, <undefined/>,
// <array> and <object> (both of <property id="...">value</property>).

struct ExternalInvoke {
    QString name;
    QJsonArray arguments;
};

QString externalValueToXml(const QJsonValue& value);
QString externalInvokeToXml(const ExternalInvoke& invoke);

// False for text that is not one well-formed value (or invoke).
bool externalValueFromXml(const QString& xml, QJsonValue& value);
bool externalInvokeFromXml(const QString& xml, ExternalInvoke& invoke);

// A name the page can hold as a plain global function.
bool isExternalFunctionName(const QString& name);

} // namespace sc
