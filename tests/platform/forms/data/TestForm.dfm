object TestForm: TTestForm
  Left = 0
  Top = 0
  BorderStyle = bsDialog
  Caption = 'Stored form'
  ClientHeight = 200
  ClientWidth = 300
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  ShowHint = True
  PixelsPerInch = 96
  TextHeight = 13
  object btnOk: TButton
    Left = 210
    Top = 165
    Width = 75
    Height = 25
    Caption = '&OK'
    Default = True
    ModalResult = 1
    TabOrder = 1
    OnClick = btnOkClick
  end
  object pnlTop: TPanel
    Left = 0
    Top = 0
    Width = 120
    Height = 50
    Align = alTop
    BevelOuter = bvNone
    Color = clHighlightText
    TabOrder = 0
    object lblLink: TLabel
      Left = 8
      Top = 8
      Width = 3
      Height = 13
      Cursor = crHandPoint
      Caption = 'www.example.com'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clBlue
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsUnderline]
      ParentFont = False
      OnClick = lblLinkClick
    end
  end
  object memNotes: TMemo
    Left = 8
    Top = 60
    Width = 280
    Height = 50
    BorderStyle = bsNone
    Lines.Strings = (
      'first line'
      'second line')
    ParentColor = True
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 2
  end
  object cbAgree: TCheckBox
    Left = 8
    Top = 120
    Width = 150
    Height = 17
    Caption = 'I agree'
    State = cbGrayed
    TabOrder = 3
  end
  object cmbKind: TComboBox
    Left = 8
    Top = 140
    Width = 150
    Height = 21
    Style = csDropDownList
    Items.Strings = (
      'alpha'
      'beta')
    ItemIndex = 1
    TabOrder = 4
  end
end
