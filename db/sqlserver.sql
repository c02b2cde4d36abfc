-- Tables of the member-card database (sqlserver). One statement per line group, each ending with ';'.

create table sys (
  bianlming nvarchar(20),
  shuoz nvarchar(255)
);

create table yonghdaim (
  yonghdaim nvarchar(20),
  yonghmingch nvarchar(255),
  yonghmim nvarchar(50),
  dlbs bit default 0
);

create table yonghquanxdaim (
  yonghdaim nvarchar(20),
  quanxdaim nvarchar(20)
);

create table history (
  sj datetime2(3),
  chaozyuandaim nvarchar(20),
  caozyuanxming nvarchar(255),
  caozzhaiy nvarchar(255)
);

create table huiyjibxinx (
  bianh nvarchar(20),
  xingm nvarchar(255),
  dianhhaom nvarchar(255),
  danwdizh nvarchar(255),
  damwmingch nvarchar(255),
  kaye float,
  zhifmim nvarchar(50),
  beizh nvarchar(max),
  kaikriq datetime2(3),
  kazhtaidaim nvarchar(20),
  jfye int,
  hysr nvarchar(20)
);

create table danwbiao (
  danwmingch nvarchar(255),
  danwdizh nvarchar(255),
  dianhhaom nvarchar(255)
);

create table cunkmingx (
  bianh nvarchar(20),
  kae float,
  cunkleib nvarchar(20),
  caozyuandma nvarchar(20),
  rq datetime2(3)
);

create table jifmingx (
  bianh nvarchar(20),
  jf int,
  jflb nvarchar(20),
  caozyuandaim nvarchar(20),
  sj datetime2(3),
  liushh nvarchar(20)
);

create table jifduihmingx (
  bianh nvarchar(20),
  dhjf int,
  sj datetime2(3),
  beiz nvarchar(max),
  caozyuandma nvarchar(20),
  jfye int
);

create table shengrtix (
  bianh nvarchar(20),
  beiz nvarchar(max),
  caozyuandma nvarchar(20),
  sj datetime2(3)
);

create table xiaofxiangm (
  kembianh nvarchar(20),
  kemmingch nvarchar(255),
  danj float,
  beizh nvarchar(max)
);

create table xiaofmingx (
  liushh nvarchar(20),
  bianh nvarchar(20),
  xiaofe float,
  sj datetime2(3),
  beiz nvarchar(max),
  caozhyuandaim nvarchar(20),
  ye float
);

create table xiaofmingxliush (
  liushh nvarchar(20),
  bianh nvarchar(20),
  xiaofliebhao nvarchar(20),
  je float,
  shuol int,
  zk float,
  zhje float
);

create table xianjxiaofmingx (
  liushh nvarchar(20),
  ysje float,
  skje float,
  zlje float,
  sj datetime2(3),
  caozhyuandaim nvarchar(20)
);

create table xianjxiaofmingxlius (
  liushh nvarchar(20),
  xiaofleibhao nvarchar(20),
  je float,
  shuol int,
  zk float,
  zhje float
);

create unique index ux_sys_bianlming on sys (bianlming);

create unique index ux_yonghdaim on yonghdaim (yonghdaim);

create index ix_yonghquanxdaim on yonghquanxdaim (yonghdaim, quanxdaim);

create index ix_history_sj on history (sj);

create unique index ux_huiyjibxinx_bianh on huiyjibxinx (bianh);

create unique index ux_danwbiao_danwmingch on danwbiao (danwmingch);

create index ix_cunkmingx_bianh on cunkmingx (bianh);

create index ix_cunkmingx_rq on cunkmingx (rq);

create index ix_jifmingx_bianh on jifmingx (bianh);

create index ix_jifmingx_sj on jifmingx (sj);

create index ix_jifmingx_liushh on jifmingx (liushh);

create index ix_jifduihmingx_bianh on jifduihmingx (bianh);

create index ix_shengrtix_bianh on shengrtix (bianh);

create unique index ux_xiaofxiangm_kembianh on xiaofxiangm (kembianh);

create index ix_xiaofmingx_liushh on xiaofmingx (liushh);

create index ix_xiaofmingx_bianh on xiaofmingx (bianh);

create index ix_xiaofmingx_sj on xiaofmingx (sj);

create index ix_xiaofmingxliush_liushh on xiaofmingxliush (liushh);

create index ix_xiaofmingxliush_bianh on xiaofmingxliush (bianh);

create index ix_xianjxiaofmingx_liushh on xianjxiaofmingx (liushh);

create index ix_xianjxiaofmingx_sj on xianjxiaofmingx (sj);

create index ix_xianjxiaofmingxlius_liushh on xianjxiaofmingxlius (liushh);
