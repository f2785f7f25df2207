/*
 * Lists the processor's parameters, as an aligned text table or as JSON. Both forms walk the
 * parameters through forEachParameter, so they show the same ones in the same order. The table
 * first turns each parameter into a Row of finished text, because the column widths depend on all
 * rows; the JSON keeps numbers as numbers and builds its objects directly.
 */
#include "render/ParameterList.h"

#include "render/PlainValues.h"

namespace Render
{
namespace
{
// One line of the table, with its cells already formatted. The column titles are stored as a Row
// too.
struct Row
{
    juce::String id, name, kind, range, defaultValue, unit;
};

// These words appear in both the table and the JSON, so programs that read the JSON depend on
// them.
const char* kindName (ParameterKind kind)
{
    switch (kind)
    {
        case ParameterKind::boolean: return "bool";
        case ParameterKind::choice: return "choice";
        case ParameterKind::floating: break;
    }
    return "float";
}

// getDefaultValue gives the default normalised to 0 to 1; the conversion brings it back to the
// parameter's own range.
float defaultPlain (const juce::RangedAudioParameter& parameter) { return parameter.convertFrom0to1 (parameter.getDefaultValue()); }

// A float range value as the double it was written as (0.05, not 0.0500000007).
double asWritten (float value) { return formatPlain (value).getDoubleValue(); }

// Parameters that are not RangedAudioParameter have no range to print and are passed over.
template <typename Visit>
void forEachParameter (const juce::AudioProcessor& processor, Visit&& visit)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            visit (*ranged);
}

Row rowFor (const juce::RangedAudioParameter& parameter)
{
    const auto kind = kindOf (parameter);
    const auto& range = parameter.getNormalisableRange();
    const auto plainDefault = defaultPlain (parameter);
    Row row { parameter.paramID, parameter.getName (256), kindName (kind), {}, formatPlain (plainDefault), parameter.getLabel() };

    switch (kind)
    {
        case ParameterKind::choice:
        {
            // Casting to a reference throws if the type does not match, so kindOf may report a
            // choice only for a real AudioParameterChoice.
            const auto& choices = dynamic_cast<const juce::AudioParameterChoice&> (parameter).choices;
            juce::StringArray indexed;
            // Shows the index beside the text, since --set takes either: the choices Soft and Hard
            // become "0 Soft, 1 Hard".
            for (int i = 0; i < choices.size(); ++i)
                indexed.add (juce::String (i) + " " + choices[i]);
            row.range = indexed.joinIntoString (", ");
            // A choice's plain value is its index held as a float, so it is rounded before it
            // picks the text.
            row.defaultValue << " (" << choices[juce::roundToInt (plainDefault)] << ")";
            break;
        }
        case ParameterKind::boolean:
            row.range = "0 (Off), 1 (On)";
            row.defaultValue << (plainDefault > 0.5f ? " (On)" : " (Off)");
            break;
        case ParameterKind::floating:
            row.range = formatPlain (range.start) + " to " + formatPlain (range.end) + ", step " + formatPlain (range.interval);
            break;
    }
    return row;
}
} // namespace

juce::String parameterTable (const juce::AudioProcessor& processor)
{
    // The titles go in as the first row, so they take part in the widths and a column is never
    // narrower than its title.
    std::vector<Row> rows { { "ID", "NAME", "KIND", "RANGE", "DEFAULT", "UNIT" } };
    forEachParameter (processor, [&] (const juce::RangedAudioParameter& p) { rows.push_back (rowFor (p)); });

    // Choice lists are long: the range column is last but one, so only the
    // shorter columns are padded.
    int idWidth = 0, nameWidth = 0, kindWidth = 0, defaultWidth = 0, unitWidth = 0;
    for (const auto& row : rows)
    {
        idWidth = juce::jmax (idWidth, row.id.length());
        nameWidth = juce::jmax (nameWidth, row.name.length());
        kindWidth = juce::jmax (kindWidth, row.kind.length());
        defaultWidth = juce::jmax (defaultWidth, row.defaultValue.length());
        unitWidth = juce::jmax (unitWidth, row.unit.length());
    }

    // Pads to the column width plus two spaces as the gap: in a column of width 5, a text of 2
    // characters gets 3 + 2 = 5 spaces.
    const auto pad = [] (const juce::String& text, int width)
    { return text + juce::String::repeatedString (" ", width - text.length() + 2); };
    juce::String table;
    for (const auto& row : rows)
        table << pad (row.id, idWidth) << pad (row.name, nameWidth) << pad (row.kind, kindWidth) << pad (row.defaultValue, defaultWidth)
              << pad (row.unit, unitWidth) << row.range << "\n";
    return table;
}

juce::String parameterJson (const juce::AudioProcessor& processor)
{
    juce::Array<juce::var> list;
    forEachParameter (processor,
                      [&] (const juce::RangedAudioParameter& p)
                      {
                          const auto kind = kindOf (p);
                          const auto& range = p.getNormalisableRange();
                          auto* object = new juce::DynamicObject();
                          object->setProperty ("id", p.paramID);
                          object->setProperty ("name", p.getName (256));
                          object->setProperty ("kind", kindName (kind));
                          // Passes through asWritten because widening the float directly would
                          // print its binary rounding error in the JSON.
                          object->setProperty ("min", asWritten (range.start));
                          object->setProperty ("max", asWritten (range.end));
                          // Switches and choices move in whole steps, so 1 is given whatever
                          // interval their range holds.
                          object->setProperty ("step", kind == ParameterKind::floating ? asWritten (range.interval) : 1.0);
                          object->setProperty ("default", asWritten (defaultPlain (p)));
                          object->setProperty ("unit", p.getLabel());
                          // Only choices get this property; readers must expect it to be absent
                          // for the other kinds.
                          if (kind == ParameterKind::choice)
                          {
                              juce::Array<juce::var> choices;
                              for (const auto& choice : dynamic_cast<const juce::AudioParameterChoice&> (p).choices)
                                  choices.add (choice);
                              object->setProperty ("choices", choices);
                          }
                          // The var takes shared ownership of the object made with new above,
                          // which is why nothing here deletes it.
                          list.add (juce::var (object));
                      });
    // The false asks for the layout spread over several lines instead of a single one.
    return juce::JSON::toString (juce::var (list), false) + "\n";
}
} // namespace Render
