#pragma once

#include "wirelink/appserver/appservercommrawdata.h"

#include <cstdint>

// One application-server message: an XML text with its HTTP character set
// ("utf-8" by default) and SOAP action (empty by default), optionally followed
// by raw bytes. Each part is owned or only referred to (see CommDataPart);
// owned texts come from new[].
class AppServerCommData : public CAppServerCommRawData {
public:
    AppServerCommData();
    // Copies own every part the source has.
    AppServerCommData(AppServerCommData const& other);
    AppServerCommData& operator=(AppServerCommData const& other);
    ~AppServerCommData() override = default;

    // The text with its string length; null clears the part.
    void SetXML(char const* text, bool owned);
    void SetXML(char const* text, uint32_t size, bool owned);
    void GetXML(char const*& text, uint32_t& size) const;
    char const* GetXML() const { return m_xml.Data(); }
    uint32_t GetXMLSize() const { return m_xml.Size(); }
    bool HasXML() const;
    void FreeXML() { m_xml.Free(); }

    void SetHTTPCharSet(char const* text, bool owned);
    void SetHTTPCharSet(char const* text, uint32_t size, bool owned);
    void GetHTTPCharSet(char const*& text, uint32_t& size) const;
    bool HasHTTPCharSet() const;
    void FreeHTTPCharSet() { m_charSet.Free(); }

    void SetSOAPAction(char const* text, bool owned);
    void SetSOAPAction(char const* text, uint32_t size, bool owned);
    void GetSOAPAction(char const*& text, uint32_t& size) const;
    bool HasSOAPAction() const;
    void FreeSOAPAction() { m_soapAction.Free(); }

    // Takes over every part the source owns; those parts of the source return
    // to their defaults, parts it only refers to stay where they are.
    void Move(AppServerCommData& source);

private:
    CommDataPart m_xml;
    CommDataPart m_charSet;
    CommDataPart m_soapAction;
};
