#pragma once

#include <ovin/host/MurOvinConfiguration.h>

#include <mur/MurXmlReader.h>
#include <mur/MurXmlWriter.h>

/// Reads one configuration from its XML file and writes it back. Holds a reference to the configuration.
class MurOvinConfigXmlStore : public MurXmlSerializable, public MurXmlDeserializable, public MurDisposable {
public:
    explicit MurOvinConfigXmlStore(MurOvinConfiguration* configuration);

    void _writeXml(MurXmlWriter* writer, const MurXmlFlags* flags) override;
    /// A gatherer for the text of a known setting, else null. Errors go to the context's list.
    MurXmlSaxHandler* XmlStartElement(MurXmlSaxContext* context, const wchar_t* uri, const wchar_t* localName,
                                      const wchar_t* qualifiedName, MurXmlAttributeCollection* attributes) override;
    /// Stores the gathered text of a known setting; always false. Errors go to the context's list.
    bool XmlEndElement(MurXmlSaxContext* context, const wchar_t* uri, const wchar_t* localName,
                       const wchar_t* qualifiedName) override;

protected:
    ~MurOvinConfigXmlStore() override;

private:
    void storeValue(const wchar_t* name, const wchar_t* value);
    /// The configuration with a reference of its own; taking a member of a null one raises the invalid-input message.
    MurPtr<MurOvinConfiguration> held() const;

    MurOvinConfiguration* m_configuration;
    MurXmlCharDataHandler* m_text = nullptr;
};

namespace MurOvinHost {

/// What `Read` and `Write` do, with the file named.
void readConfiguration(MurOvinConfiguration* configuration, const wchar_t* path);
void writeConfiguration(MurOvinConfiguration* configuration, const wchar_t* path);

} // namespace MurOvinHost
