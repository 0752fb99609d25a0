object InputForm: TForm
  Left = 0
  Top = 0
  Caption = 'Stored input checks'
  ClientHeight = 160
  ClientWidth = 320
  object NameEdit: TEdit
    Left = 10
    Top = 10
    Width = 150
    Height = 21
  end
  object AgeEdit: TEdit
    Left = 10
    Top = 40
    Width = 60
    Height = 21
    Text = '200'
  end
  object TermsBox: TCheckBox
    Left = 10
    Top = 70
    Width = 120
    Height = 17
    Caption = 'Terms'
  end
  object CountryCombo: TComboBox
    Left = 10
    Top = 100
    Width = 120
    Height = 21
  end
  object Checks: TKwLCheckProcessor
    BeepOnError = False
    CheckProviders = <
      item
        ItemClass = TKwLCheckProviderEdit
        CheckControl = NameEdit
        HintText = 'A name, please'
      end
      item
        ItemClass = TKwLCheckProviderNumericEdit
        CheckControl = AgeEdit
        FocusOnError = False
        MaxValue = 150.000000000000000000
      end
      item
        ItemClass = TKwLCheckProviderCheckbox
        CheckControl = TermsBox
      end
      item
        ItemClass = TKwLCheckProviderCombobox
        CheckControl = CountryCombo
      end
      item
        CheckControl = NameEdit
        HintText = 'Stored without its class'
      end>
  end
end
